/*
 * Builds the shared task font: it starts from the system's general font, takes the first rounded
 * family that appears in the installed list, matched without case and without any foundry suffix,
 * and then forces the fixed pixel size, regular weight and upright style.
 */
#include "platform/Text/TaskFont.h"

#include <QFontDatabase>

#include <algorithm>

namespace brindo {

namespace {

// QFontDatabase lists a family that several foundries ship as "Family [Foundry]".
QString bareFamily(const QString& listed)
{
    // "Quicksand [Foundry]" gives "Quicksand"; a name without " [" comes back whole.
    const qsizetype bracket = listed.indexOf(QLatin1String(" ["));
    return bracket < 0 ? listed : listed.left(bracket);
}

} // namespace

QStringList TaskFont::roundedFamilies()
{
    return {
        QStringLiteral("Nunito"),
        QStringLiteral("Varela Round"),
        QStringLiteral("M PLUS Rounded 1c"),
        QStringLiteral("Rounded Mplus 1c"),
        QStringLiteral("Quicksand"),
    };
}

QFont TaskFont::build(const QStringList& installedFamilies)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    const QStringList wanted = roundedFamilies();
    for (const QString& family : wanted) {
        const bool installed = std::any_of(installedFamilies.begin(), installedFamilies.end(), [&](const QString& listed) {
            return bareFamily(listed).compare(family, Qt::CaseInsensitive) == 0;
        });
        if (installed) {
            font.setFamily(family);
            break;
        }
    }
    // These are set after the family, so no size, weight or slant from the system font carries
    // over.
    font.setPixelSize(kPixelSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

const QFont& TaskFont::font()
{
    // Built on the first call only, so a QGuiApplication must already exist by then.
    static const QFont shared = build(QFontDatabase::families());
    return shared;
}

} // namespace brindo
