#include "core/scanning/acquisition_service.h"

#include "core/scanning/sane_twain_component.h"
#include "core/scanning/soundex.h"
#include "core/settings/app_settings.h"

AcquisitionService::AcquisitionService(
    std::unique_ptr<TwainComponent> component, AcquisitionUserInterface &ui, TwainSettingsStore store)
    : m_component(component ? std::move(component) : std::make_unique<SaneTwainComponent>())
    , m_ui(ui)
    , m_store(std::move(store))
{
    m_component->setUserInterface(&m_ui);
    m_store.readChosenSource(m_currentIndex, m_currentName);
    AppSettings::SetCurrentSourceProvider([this](int &index, QString &name) {
        index = m_currentIndex;
        name = m_currentName;
    });
}

AcquisitionService::~AcquisitionService()
{
    m_pages.clear();
    m_component.reset();
    if (m_writeBack && m_selected)
        m_store.writeChosenSource(m_currentIndex, m_currentName);
    AppSettings::SetCurrentSourceProvider(nullptr);
}

int AcquisitionService::sourceCount() const
{
    return m_component ? m_component->sourceCount() : 0;
}

QString AcquisitionService::productName(int index) const
{
    return m_component->source(index).productName;
}

void AcquisitionService::accessError(const QString &detail)
{
    m_ui.reportProblem(TwainProblem::AccessError, detail);
}

int AcquisitionService::checkReady()
{
    TwainComponent *c = m_component.get();
    if (!c)
        return -1;
    try {
        QString error;
        if (!c->isLibraryLoaded() && !c->loadLibrary(error)) {
            if (AppSettings *g = appSettings())
                g->AddGeneralLog(xxresERROR, QStringLiteral("Bibliothèque de numérisation : %1").arg(error));
            m_ui.reportProblem(TwainProblem::LibraryNotLoaded, error);
            return -1;
        }
        if (!c->isSourceManagerLoaded() && !c->loadSourceManager(error)) {
            if (AppSettings *g = appSettings())
                g->AddGeneralLog(xxresERROR, QStringLiteral("Gestionnaire de sources : %1").arg(error));
            m_ui.reportProblem(TwainProblem::SourceManagerNotLoaded, error);
            return -1;
        }
        return 1;
    } catch (const std::exception &e) {
        accessError(QString::fromUtf8(e.what()));
        return -1;
    }
}

int AcquisitionService::initialize(const QString &productFamily, const QString &productName, const QString &versionInfo,
    bool writeBack, TColor gaugeColor)
{
    const int result = checkReady();
    if (result == 1) {
        TwainIdentity app;
        app.versionInfo = versionInfo;
        app.manufacturer = QStringLiteral("KYP");
        app.productFamily = productFamily;
        app.productName = productName;
        app.language = 4;
        m_component->setApplicationIdentity(app);
        m_component->setTransferMode(ttmMemory);
        if (AppSettings *g = appSettings())
            m_component->setTemporaryFolder(g->TempDir());
    }
    m_writeBack = writeBack;
    m_gaugeColor = gaugeColor;
    return result;
}

void AcquisitionService::enumerateSources()
{
    if (!m_component)
        return;
    try {
        m_component->enumerate();
    } catch (const std::exception &e) {
        accessError(QString::fromUtf8(e.what()));
    }
}

int AcquisitionService::currentSource(int &index, QString &name) const
{
    index = m_currentIndex;
    name = m_currentName;
    return 1;
}

QString AcquisitionService::sourceName(int index) const
{
    try {
        if (index >= 0 && index < sourceCount())
            return m_component->source(index).displayName();
    } catch (const std::exception &) {
    }
    return QStringLiteral("(Inconnu)");
}

QString AcquisitionService::sourceDetails(int index) const
{
    TwainIdentity id;
    try {
        if (index < 0 || index >= sourceCount())
            return QStringLiteral("(Inconnu)");
        id = m_component->source(index);
    } catch (const std::exception &) {
        return QStringLiteral("(Inconnu)");
    }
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

int AcquisitionService::resolveSource(int &index, QString &name, bool dialog)
{
    if (index == -1) {
        if (dialog)
            return selectSource(index, name, true);
        return 1;
    }
    try {
        checkReady();
        const int count = sourceCount();
        const auto accept = [&](int i) {
            index = i;
            return selectSource(index, name, false);
        };
        if (index >= 0 && index < count && (name.isEmpty() || name == productName(index)))
            return accept(index);
        for (int i = 0; i < count; ++i)
            if (productName(i) == name)
                return accept(i);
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

int AcquisitionService::selectSource(int &index, QString &name, bool force)
{
    try {
        checkReady();
        if (index == -1 || force) {
            try {
                index = m_component ? m_component->selectSource(index) : -1;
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
            m_currentIndex = index;
            m_currentName = name;
            m_selected = true;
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

int AcquisitionService::acquire(
    int &index, QString &name, TwainTransferMode mode, bool debug, TDibGraphic &bitmap, bool &morePages)
{
    m_pages.clear();
    morePages = false;
    int result;
    if (index == -1) {
        result = selectSource(index, name, true);
    } else {
        result = resolveSource(index, name, false);
        if (result != 1) {
            switch (m_ui.missingSource(name)) {
            case TwainMissingSourceAction::Reconnect:
                m_ui.reconnectSource();
                enumerateSources();
                result = resolveSource(index, name, false);
                if (result != 1)
                    m_ui.reportProblem(TwainProblem::ScannerNotFound, name);
                break;
            case TwainMissingSourceAction::SelectOther:
                result = selectSource(index, name, true);
                break;
            case TwainMissingSourceAction::Abandon:
                result = 0;
                break;
            }
        }
    }
    if (result != 1)
        return result;
    result = runDialog(index, name, mode, m_pages, debug);
    if (result == 1)
        getPage(0, bitmap, morePages);
    return result;
}

int AcquisitionService::getPage(int page, TDibGraphic &bitmap, bool &morePages) const
{
    if (page >= 0 && page < m_pages.size()) {
        bitmap = m_pages.at(page).second;
        morePages = page + 1 < m_pages.size();
        return 1;
    }
    morePages = false;
    return -1;
}

int AcquisitionService::runDialog(
    int index, const QString &name, TwainTransferMode mode, TwainPageList &pages, bool debug)
{
    pages.clear();
    if (!m_component)
        return 0;
    return m_ui.runAcquisition(*m_component, index, name, mode, debug, m_gaugeColor, pages) == 1 ? 1 : 0;
}

int AcquisitionService::CheckStoredScanner(int &index, QString &name)
{
    for (;;) {
        if (resolveSource(index, name, false) == 1)
            return 1;
        if (index == -1 || name.isEmpty() || !m_ui.keepMissingStoredSource(name))
            break;
        // The user has plugged the scanner in again: list the sources afresh before looking.
        enumerateSources();
    }
    index = -1;
    name.clear();
    return 0;
}
