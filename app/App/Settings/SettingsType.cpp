/*
 * Builds the settings window's fonts. make sizes the task font through FractionalPixels and then
 * sets the weight. Each named accessor keeps one such font in a function-local static, built on
 * its first call and returned by reference on every later call, so a caller may hold the reference
 * for the rest of the run.
 */
#include "app/App/Settings/SettingsType.h"

#include "platform/Text/FractionalPixels.h"
#include "platform/Text/TaskFont.h"

namespace brindo::SettingsType {

QFont make(double size, QFont::Weight weight)
{
    QFont font = FractionalPixels::sized(TaskFont::font(), size);
    font.setWeight(weight);
    return font;
}

const QFont& title()
{
    static const QFont font = make(kTitleSize, QFont::Bold);
    return font;
}

const QFont& intro()
{
    static const QFont font = make(kIntroSize, QFont::Normal);
    return font;
}

const QFont& rowTitle()
{
    static const QFont font = make(kRowTitleSize, QFont::Medium);
    return font;
}

const QFont& body()
{
    static const QFont font = make(kBodySize, QFont::Normal);
    return font;
}

const QFont& section()
{
    static const QFont font = make(kSectionSize, QFont::DemiBold);
    return font;
}

const QFont& caption()
{
    static const QFont font = make(kCaptionSize, QFont::Normal);
    return font;
}

const QFont& button()
{
    static const QFont font = make(kButtonSize, QFont::Medium);
    return font;
}

} // namespace brindo::SettingsType
