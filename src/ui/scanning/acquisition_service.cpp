/*
 * Keeps the program's scanner choice and runs scans with it, through one state object that the
 * functions share. KYXXNTWAIN_Startup has to run first, because it creates the component and loads
 * the stored choice; KYXXNTWAIN_Init then sets the identity and the write-back flag.
 * KYXXNTWAIN_Acquire settles the source through Resolve or Select, runs the dialog and leaves the
 * pages in the state, where KYXXNTWAIN_GetPage reads them. Most results follow one scheme: 1 for
 * success, 0 when the user gave up or nothing was obtained, -1 for a failure.
 */
#include "ui/scanning/acquisition_service.h"

#include "core/scanning/sane_twain_component.h"
#include "core/scanning/soundex.h"
#include "core/scanning/twain_component.h"
#include "core/settings/registry.h"
#include "core/settings/app_settings.h"
#include "ui/common/message_dialogs.h"
#include "ui/scanning/twain_source_dialogs.h"

#include <QApplication>

namespace {

const QString TwainKey = QStringLiteral("Software\\KYP\\kydwtwain");

// An index of -1 means that no source is chosen. The selected flag is set by KYXXNTWAIN_Select
// and, together with writeBack, allows Shutdown to write to the registry. The pages are those of
// the latest acquisition.
struct ServiceState {
    std::unique_ptr<TwainComponent> component;
    TKYTwainPageList pages;
    int currentIndex = -1;
    QString currentName;
    bool selected = false;
    bool writeBack = false;
    TColor gaugeColor = clNone;
};

ServiceState &state()
{
    static ServiceState s;
    return s;
}

void accessError(const QString &detail)
{
    ShowTaskMessage(tmkError, QStringLiteral("Initialisation TWAIN"),
        QStringLiteral("Erreur d'accès aux informations des scanneurs."), detail);
}

// Gives 0 without a component, so the range checks of the callers reject an index before
// productName or source() would use a null pointer.
int sourceCount()
{
    TwainComponent *c = state().component.get();
    return c ? c->sourceCount() : 0;
}

// Needs an existing component and an index already checked against sourceCount().
QString productName(int index)
{
    return state().component->source(index).productName;
}

} // namespace

void KYXXNTWAIN_Startup(std::unique_ptr<TwainComponent> component)
{
    ServiceState &s = state();
    s.selected = false;
    s.writeBack = false;
    s.pages.clear();
    s.component = component ? std::move(component) : std::make_unique<SaneTwainComponent>();
    s.currentIndex = -1;
    s.currentName.clear();
    // Without the key, -1 and the empty name set above remain. A stored index is taken as it is;
    // KYXXNTWAIN_Resolve compares it with the sources present when a scan needs it.
    if (RegKeyExists(TwainKey) == xxresOK) {
        RegReadInteger(TwainKey, QStringLiteral("NumScanner"), s.currentIndex, -1);
        RegReadString(TwainKey, QStringLiteral("LibScanner"), s.currentName, QString());
    }
    InstallTwainSourceDialogs();
    // The callback reads the state at each call, so the settings get the current choice and not
    // the one known at startup.
    TVLGeneral::SetCurrentSourceProvider([](int &index, QString &name) {
        index = state().currentIndex;
        name = state().currentName;
    });
}

void KYXXNTWAIN_Shutdown()
{
    ServiceState &s = state();
    s.pages.clear();
    s.component.reset();
    // Both flags are needed, so a run without a selection leaves the stored values alone. The
    // write has to come before the name is cleared, or an empty name would be stored.
    if (s.writeBack && s.selected) {
        RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), s.currentIndex);
        RegWriteString(TwainKey, QStringLiteral("LibScanner"), s.currentName);
    }
    s.currentName.clear();
    TVLGeneral::SetCurrentSourceProvider(nullptr);
}

TwainComponent *KYXXNTWAIN_Component()
{
    return state().component.get();
}

// Loads only what is not loaded yet, so it can be called again before each use. The library comes
// first, then the source manager. The reason for a failed load goes to the general log, while the
// message box shows only a position text that tells the two cases apart.
int KYXXNTWAIN_Check()
{
    TwainComponent *c = state().component.get();
    if (!c)
        return -1;
    try {
        QString error;
        if (!c->isLibraryLoaded() && !c->loadLibrary(error)) {
            if (TVLGeneral *g = VLGeneral())
                g->AddGeneralLog(xxresERROR, QStringLiteral("Bibliothèque de numérisation : %1").arg(error));
            ShowTaskMessage(tmkError, QStringLiteral("Initialisation TWAIN"),
                QStringLiteral("Échec du chargement de la librairie TWAIN."),
                QStringLiteral("Position KYXXNTWAIN_Check.1"));
            return -1;
        }
        if (!c->isSourceManagerLoaded() && !c->loadSourceManager(error)) {
            if (TVLGeneral *g = VLGeneral())
                g->AddGeneralLog(xxresERROR, QStringLiteral("Gestionnaire de sources : %1").arg(error));
            ShowTaskMessage(tmkError, QStringLiteral("Initialisation TWAIN"),
                QStringLiteral("Échec du chargement du gestionnaire de sources TWAIN."),
                QStringLiteral("Position KYXXNTWAIN_Check.2"));
            return -1;
        }
        return 1;
    } catch (const std::exception &e) {
        accessError(QString::fromUtf8(e.what()));
        return -1;
    }
}

int KYXXNTWAIN_Init(const QString &productFamily, const QString &productName, const QString &versionInfo,
                    bool writeBack, TColor gaugeColor)
{
    const int result = KYXXNTWAIN_Check();
    ServiceState &s = state();
    if (result == 1) {
        TwainIdentity app;
        app.versionInfo = versionInfo;
        app.manufacturer = QStringLiteral("KYP");
        app.productFamily = productFamily;
        app.productName = productName;
        app.language = 4;
        s.component->setApplicationIdentity(app);
        // A starting value only: the dialog's Prepare sets the transfer mode again for each run.
        s.component->setTransferMode(ttmMemory);
        if (TVLGeneral *g = VLGeneral())
            s.component->setTemporaryFolder(g->TempDir());
    }
    // Kept even when the check failed, as Shutdown and later runs read these values regardless of
    // the result.
    s.writeBack = writeBack;
    s.gaugeColor = gaugeColor;
    return result;
}

void KYXXNTWAIN_Enumerate()
{
    TwainComponent *c = state().component.get();
    if (!c)
        return;
    try {
        c->enumerate();
    } catch (const std::exception &e) {
        accessError(QString::fromUtf8(e.what()));
    }
}

// Returns the recorded choice without comparing it with the sources present. The result is 1 even
// when the index is -1, so callers have to test the index.
int KYXXNTWAIN_GetCurrent(int &index, QString &name)
{
    index = state().currentIndex;
    name = state().currentName;
    return 1;
}

// Meant for display: a bad index or an exception gives the placeholder text, without a message
// box.
QString KYXXNTWAIN_SourceName(int index)
{
    try {
        if (index >= 0 && index < sourceCount())
            return state().component->source(index).displayName();
    } catch (const std::exception &) {
    }
    return QStringLiteral("(Inconnu)");
}

QString KYXXNTWAIN_SourceDetails(int index)
{
    TwainIdentity id;
    try {
        if (index < 0 || index >= sourceCount())
            return QStringLiteral("(Inconnu)");
        id = state().component->source(index);
    } catch (const std::exception &) {
        return QStringLiteral("(Inconnu)");
    }
    // Each line ends with a comma except the product line, which ends with a full stop and so has
    // to stay last. Blank manufacturer and family entries are left out.
    QStringList lines;
    lines << QStringLiteral("Version du pilote : %1.%2,").arg(id.majorNum).arg(id.minorNum);
    lines << QStringLiteral("Version : %1,").arg(id.versionInfo);
    lines << QStringLiteral("Code langue : %1,").arg(id.language);
    lines << QStringLiteral("Numéro de pays : %1,").arg(id.country);
    if (!id.manufacturer.trimmed().isEmpty())
        lines << QStringLiteral("Fabricant : %1,").arg(id.manufacturer.trimmed());
    if (!id.productFamily.trimmed().isEmpty())
        lines << QStringLiteral("Famille : %1,").arg(id.productFamily.trimmed());
    lines << QStringLiteral("Produit : %1.").arg(id.productName.trimmed());
    return lines.join(QLatin1Char('\n'));
}

// Finds a remembered source again, from the strictest match to the loosest: same index and name,
// same name at another index, similar sound at the same index, similar sound anywhere. If "B" was
// stored at index 1 and is now at 0, the second step sets the index to 0. An index of -1 means
// there is nothing to look for: it opens the selection or returns 1 at once, without loading
// anything.
int KYXXNTWAIN_Resolve(int &index, QString &name, bool dialog)
{
    if (index == -1) {
        if (dialog)
            return KYXXNTWAIN_Select(index, name, true);
        return 1;
    }
    try {
        KYXXNTWAIN_Check();
        const int count = sourceCount();
        // An exact match goes through KYXXNTWAIN_Select, which records it as the current source.
        // The sound-alike matches further down only change the caller's index and name.
        const auto accept = [&](int i) {
            index = i;
            return KYXXNTWAIN_Select(index, name, false);
        };
        // An empty name accepts whatever source is at the index.
        if (index >= 0 && index < count && (name.isEmpty() || name == productName(index)))
            return accept(index);
        for (int i = 0; i < count; ++i)
            if (productName(i) == name)
                return accept(i);
        // An empty code is never compared, as two names without a code would otherwise count as
        // alike. The given index is tried before the others, so it wins when several sources sound
        // the same.
        const QString code = Soundex(name);
        if (index >= 0 && index < count && !code.isEmpty() && Soundex(productName(index)) == code) {
            name = productName(index);
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            if (!code.isEmpty() && Soundex(productName(i)) == code) {
                index = i;
                name = productName(i);
                return 1;
            }
        }
        return -1;
    } catch (const std::exception &e) {
        accessError(QString::fromUtf8(e.what()));
        return -1;
    }
}

// Opens the selection when there is no index or when force is set; otherwise it only records the
// given source. Returns 1 once a source is recorded and 0 when none was chosen.
int KYXXNTWAIN_Select(int &index, QString &name, bool force)
{
    ServiceState &s = state();
    try {
        KYXXNTWAIN_Check();
        if (index == -1 || force) {
            try {
                // If this throws, the index keeps its old value, so after the message a source
                // that was already valid is still recorded below.
                index = s.component ? s.component->selectSource(index) : -1;
            } catch (const std::exception &e) {
                accessError(QString::fromUtf8(e.what()));
            }
        }
        if (index != -1) {
            if (index >= 0 && index < sourceCount()) {
                name = productName(index);
            } else {
                index = -1;
                name.clear();
            }
            s.currentIndex = index;
            s.currentName = name;
            s.selected = true;
            return 1;
        }
        if (force)
            name.clear();
        return 0;
    } catch (const std::exception &e) {
        accessError(QString::fromUtf8(e.what()));
        return -1;
    }
}

int KYXXNTWAIN_Acquire(int &index, QString &name, TwainTransferMode mode, bool debug, TDibGraphic &bitmap,
                       bool &morePages)
{
    ServiceState &s = state();
    // Dropped before anything can fail, so an abandoned run does not leave the pages of the
    // previous one behind.
    s.pages.clear();
    morePages = false;
    int result;
    if (index == -1) {
        result = KYXXNTWAIN_Select(index, name, true);
    } else {
        result = KYXXNTWAIN_Resolve(index, name, false);
        if (result != 1) {
            const int choice = AskChoice(
                QStringLiteral("Sélectionner un autre scanner ?"),
                QStringLiteral("Le scanner %1 est introuvable.").arg(name) + QLatin1Char('\n')
                    + QStringLiteral("Sélectionnez dans la liste ci-dessous l'action que vous souhaitez réaliser :"),
                QString(),
                {QStringLiteral("Ré-essayer de connecter le scanner"), QStringLiteral("Sélectionner un autre scanner"),
                 QStringLiteral("Abandonner")},
                false, 0);
            if (choice == 0) {
                ShowTaskMessage(tmkWarning, QStringLiteral("Reconnecter le scanner !"),
                    QStringLiteral("Branchez le scanner, attendez quelques secondes puis validez.\n"
                                   "La procédure de reconnexion va être lancée."));
                // The component enumerates again before the second look-up, so that a scanner
                // plugged in meanwhile can be found. There is one retry; if it fails too, its
                // result is returned to the caller.
                KYXXNTWAIN_Enumerate();
                result = KYXXNTWAIN_Resolve(index, name, false);
                if (result != 1)
                    ShowTaskMessage(tmkError, QStringLiteral("Scanner introuvable !"),
                        QStringLiteral("Le scanner n'a pas été trouvé.\nVérifiez les branchements."));
            } else if (choice == 1) {
                result = KYXXNTWAIN_Select(index, name, true);
            } else {
                result = 0;
            }
        }
    }
    if (result != 1)
        return result;
    result = KYXXNTWAIN_RunDialog(s.component.get(), index, name, mode, s.pages, s.gaugeColor, debug);
    // The first page is delivered with the result. The caller fetches the others with
    // KYXXNTWAIN_GetPage, starting at 1, while morePages is true.
    if (result == 1)
        KYXXNTWAIN_GetPage(0, bitmap, morePages);
    return result;
}

int KYXXNTWAIN_GetPage(int page, TDibGraphic &bitmap, bool &morePages)
{
    const TKYTwainPageList &pages = state().pages;
    if (page >= 0 && page < pages.size()) {
        bitmap = pages.at(page).second;
        // With three pages, page 1 gives 2 < 3, so more follow, and page 2 gives 3 < 3, so it is
        // the last. For a page out of range the bitmap is left untouched.
        morePages = page + 1 < pages.size();
        return 1;
    }
    morePages = false;
    return -1;
}

int KYXXNTWAIN_RunDialog(TwainComponent *component, int index, const QString &name, TwainTransferMode mode,
                         TKYTwainPageList &pages, TColor gaugeColor, bool debug)
{
    pages.clear();
    if (!component)
        return 0;
    TKYXXDTWAIN dialog(QApplication::activeWindow());
    dialog.Prepare(component, index, debug, gaugeColor, mode, name);
    dialog.StartAcquireTimer();
    const int modalResult = dialog.exec();
    // Driver cancel, error and the "Annuler" button all become 0 here, and the list stays empty as
    // cleared above.
    if (modalResult != mrOk)
        return 0;
    // Has to happen before the dialog leaves scope, since pages still in it are destroyed with it.
    pages = dialog.TakePages();
    return 1;
}

int KYXXNTWAIN_PageCount()
{
    return int(state().pages.size());
}

bool KYXXNTWAIN_Selected()
{
    return state().selected;
}
