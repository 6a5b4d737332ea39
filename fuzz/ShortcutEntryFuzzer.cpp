// The stored shortcut entries: each is the shortcut's JSON text, or false once
// the user removed it, in the settings file the desktop keeps. Whatever the
// entry or the whole file holds, reading gives a known shortcut or none, no
// plain key is grabbed, and a shortcut read once stores and reads back as itself.

#include "FuzzInput.h"

#include "platform/Log/Logger.h"
#include "platform/Shortcuts/GlobalShortcuts.h"
#include "platform/Shortcuts/Shortcut.h"
#include "platform/Shortcuts/ShortcutSettings.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>

using namespace brindo;
using namespace brindo::fuzz;

namespace {

QTemporaryDir* folder = nullptr;

void checkEntry(const QString& text)
{
    const std::optional<Shortcut> shortcut = Shortcut::fromJson(text);
    if (!shortcut)
        return;
    const std::optional<QString> json = shortcut->json();
    check(json.has_value(), "a shortcut read from an entry can be stored", shown(text));
    check(Shortcut::fromJson(*json) == shortcut, "a stored shortcut reads back as itself",
          shown(text) + QStringLiteral(" -> ") + shown(*json));
    (void)shortcut->displayText();
    (void)shortcut->isTooPlain();
}

// The whole settings file, as the desktop's settings format reads it.
void checkFile(const QByteArray& contents)
{
    // A new name each time: QSettings keeps files it has read by their name.
    static int serial = 0;
    const QString path = folder->filePath(QStringLiteral("shortcuts-%1.conf").arg(++serial));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            fail("the fuzzer could not write its settings file");
    }
    {
        FakeLogger log;
        ShortcutSettings settings(path, log);
        FakeGlobalShortcuts shortcuts(settings, log);
        const Shortcut add{Qt::Key_T, Qt::ControlModifier};
        const Shortcut finish{Qt::Key_F, Qt::ControlModifier};
        shortcuts.declare(QStringLiteral("addTask"), add);
        shortcuts.declare(QStringLiteral("finishTask"), finish);
        for (const QString& name : {QStringLiteral("addTask"), QStringLiteral("finishTask")}) {
            if (const std::optional<Shortcut> current = shortcuts.shortcut(name)) {
                check(current->carbonKeyCode().has_value(), "a name's shortcut is a key the entries can store",
                      QString::fromUtf8(contents.toPercentEncoding()));
                (void)shortcuts.displayText(name);
            }
        }
        for (const Shortcut& grabbed : shortcuts.grabbed()) {
            check(!grabbed.isTooPlain(), "no plain key is grabbed for the whole desktop",
                  QString::fromUtf8(contents.toPercentEncoding()));
            shortcuts.press(grabbed);
        }
    }
    QFile::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Key names come from the GUI side of Qt, as they do in the program.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    folder = new QTemporaryDir();
    // libFuzzer ends a run with exit(): the folder goes then.
    std::atexit([] { delete folder; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const bool wholeFile = data.ConsumeBool();
    if (wholeFile) {
        const std::string contents = data.ConsumeRemainingBytesAsString();
        QByteArray file(contents.data(), qsizetype(contents.size()));
        // brindo never writes Qt's binary entries. Qt decodes them with the
        // sizes they claim, and reserves a damaged list's claimed length up
        // front: gigabytes the sanitizer's allocator refuses, while the plain
        // program reads such a file in a few megabytes. Not ours to fuzz.
        file.replace("@Variant(", "@Varian_(");
        file.replace("@DateTime(", "@DateTim_(");
        checkFile(file);
    } else {
        checkEntry(remainingText(data));
    }
    return 0;
}
