// One import format over arbitrary file contents: every choice dialog picks its first entry (the
// second dialog of bCAD the last one), so that the whole import runs. Built once per format.

#include "exchange/importframe.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

class FirstEntry : public vedolan::ImportChooser
{
public:
    std::optional<QString> chooseImportEntry(const QString &, const QStringList &entries,
                                             vedolan::ChoiceButton button) override
    {
        if (entries.isEmpty())
            return QString();
        return button == vedolan::ChoiceButton::Next ? entries.first() : entries.last();
    }
};

QString writeFile(const QString &name, const QByteArray &data)
{
    const QString path =
        QDir::tempPath() +
        QStringLiteral("/vedolan-fuzz-%1-%2").arg(QCoreApplication::applicationPid()).arg(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vedolan;
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const QString base =
        writeFile(QStringLiteral("listmat.ini"),
                  QByteArrayLiteral("[MATERIALS]\r\nM1=ЛДСП\r\nM2=МДФ\r\nm1=лдсп\r\n"));

    const QString input = writeFile(
        QStringLiteral("input"), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    SettingsStore settings;
    settings.setText(setting::Import_FormatTextFile, input);
    settings.setText(setting::Import_KomandorFile, input);
    settings.setText(setting::Import_3DCFile, base);
    // Half the inputs with the other settings that change how a file is read.
    const bool other = size > 0 && (data[0] & 1);
    settings.setChecked(setting::Import_KomandorSaveDOS, other);
    settings.setChecked(setting::Import_TxtCBUseArt, other);
    settings.setChecked(setting::Dtl_Texture, other);
    FirstEntry chooser;
    ImportEnv env{settings, chooser, [&settings](TZakaz &order) {
                      order.applyNewOrderDefaults(settings, QString());
                      return true;
                  }};
    TZakaz order;
    runImport(ImportFormat(VEDOLAN_FUZZ_FORMAT), input, order, env);
    return 0;
}
