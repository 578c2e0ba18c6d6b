/*
 * Keeps one chosen scanner and carries an acquisition from that choice to its pages. acquire gets
 * a source from the selection list or from the lookup, runDialog passes it to the user interface,
 * and the pages stay in m_pages for getPage until the next acquire. The lookup runs from
 * resolveSource to findSource, and a match by index or name ends in selectSource, which replaces
 * m_current. Lookup and selection call checkReady themselves, so the library and source manager
 * are loaded on demand.
 */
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
    // Reading the stored source leaves m_selected false, so a run in which no source is selected
    // does not write it back.
    m_store.readChosenSource(m_current.index, m_current.name);
    // The provider captures this object and reads m_current at each call, so later choices are
    // seen too; the destructor has to withdraw it.
    AppSettings::SetCurrentSourceProvider([this](int &index, QString &name) {
        index = m_current.index;
        name = m_current.name;
    });
}

AcquisitionService::~AcquisitionService()
{
    m_pages.clear();
    m_component.reset();
    if (m_writeBack && m_selected)
        m_store.writeChosenSource(m_current.index, m_current.name);
    // The provider still points to this object; leaving it set would let a later call read a
    // destroyed service.
    AppSettings::SetCurrentSourceProvider(nullptr);
}

int AcquisitionService::sourceCount() const
{
    return m_component ? m_component->sourceCount() : 0;
}

QString AcquisitionService::productName(int index) const
{
    // There is no range check here: callers compare the index with sourceCount first.
    return m_component->source(index).productName;
}

void AcquisitionService::accessError(const QString &detail)
{
    m_ui.reportProblem(TwainProblem::AccessError, detail);
}

Outcome AcquisitionService::checkReady()
{
    TwainComponent *c = m_component.get();
    if (!c)
        return fail(FailureKind::Unavailable);
    try {
        // The library comes before the source manager, and a failure at either step ends the
        // check. What is already loaded is skipped, so the check can be repeated before lookups.
        if (!c->isLibraryLoaded()) {
            if (const Outcome loaded = c->loadLibrary(); !loaded) {
                const QString &error = loaded.detail();
                if (AppSettings *g = appSettings())
                    g->AddGeneralLog(xxresERROR, QStringLiteral("Bibliothèque de numérisation : %1").arg(error));
                m_ui.reportProblem(TwainProblem::LibraryNotLoaded, error);
                return fail(FailureKind::Unavailable, error);
            }
        }
        if (!c->isSourceManagerLoaded()) {
            if (const Outcome loaded = c->loadSourceManager(); !loaded) {
                const QString &error = loaded.detail();
                if (AppSettings *g = appSettings())
                    g->AddGeneralLog(xxresERROR, QStringLiteral("Gestionnaire de sources : %1").arg(error));
                m_ui.reportProblem(TwainProblem::SourceManagerNotLoaded, error);
                return fail(FailureKind::Unavailable, error);
            }
        }
        return {};
    } catch (const std::exception &e) {
        const QString detail = QString::fromUtf8(e.what());
        accessError(detail);
        return fail(FailureKind::DeviceError, detail);
    }
}

Outcome AcquisitionService::initialize(
    const QString &productFamily, const QString &productName, const QString &versionInfo, bool writeBack)
{
    Outcome ready = checkReady();
    if (ready) {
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
    // Recorded even when the check failed, because a later lookup may still load the component and
    // select a source.
    m_writeBack = writeBack;
    return ready;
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

ScanSource AcquisitionService::currentSource() const
{
    return m_current;
}

QString AcquisitionService::sourceName(int index) const
{
    // An exception gives the same fallback text as a bad index and is not reported, unlike in
    // enumerateSources.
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

Result<ScanSource> AcquisitionService::resolveSource(const ScanSource &wanted, bool dialog)
{
    // Index -1 without a dialog succeeds with `wanted` unchanged, so a successful result can still
    // hold no source.
    if (wanted.index == -1)
        return dialog ? selectSource(wanted, true) : Result<ScanSource>(wanted);
    try {
        return findSource(wanted);
    } catch (const std::exception &e) {
        const QString detail = QString::fromUtf8(e.what());
        accessError(detail);
        return fail(FailureKind::DeviceError, detail);
    }
}

Result<ScanSource> AcquisitionService::findSource(const ScanSource &wanted)
{
    (void)checkReady(); // loads what is missing; a failure is reported and leaves no source
    const int count = sourceCount();
    const bool listed = wanted.index >= 0 && wanted.index < count;
    // An empty name accepts whatever stands at the index. Otherwise the name must match too,
    // because the index may now belong to another scanner: for index 0 and name "B" in a list "A",
    // "B", this test fails and the loop below selects { 1, "B" }.
    if (listed && (wanted.name.isEmpty() || wanted.name == productName(wanted.index)))
        return selectSource(wanted, false);
    for (int i = 0; i < count; ++i)
        if (productName(i) == wanted.name)
            return selectSource(ScanSource { i, wanted.name }, false);
    // The name as another version of the driver spells it: only the name is corrected.
    const QString code = Soundex(wanted.name);
    // An empty code is not compared, since it would match any product whose code is empty too.
    // Unlike the matches above, a sound-alike is returned without selectSource, so m_current and
    // m_selected stay as they were.
    if (!code.isEmpty()) {
        if (listed && Soundex(productName(wanted.index)) == code)
            return ScanSource { wanted.index, productName(wanted.index) };
        for (int i = 0; i < count; ++i)
            if (Soundex(productName(i)) == code)
                return ScanSource { i, productName(i) };
    }
    return fail(FailureKind::NotFound, wanted.name);
}

Result<ScanSource> AcquisitionService::selectSource(const ScanSource &wanted, bool force)
{
    try {
        (void)checkReady(); // loads what is missing; a failure is reported and leaves no source
        int index = wanted.index;
        QString listError;
        if (index == -1 || force) {
            try {
                index = m_component ? m_component->selectSource(index) : -1;
            } catch (const std::exception &e) {
                listError = QString::fromUtf8(e.what());
                accessError(listError);
            }
        }
        // Index -1 here means either a cancelled list or one that threw while no source was
        // wanted; listError tells the two apart.
        if (index == -1)
            return listError.isEmpty() ? fail(FailureKind::Cancelled) : fail(FailureKind::DeviceError, listError);
        // A choice outside the list leaves no source, but is the choice made.
        const ScanSource chosen
            = index >= 0 && index < sourceCount() ? ScanSource { index, productName(index) } : ScanSource {};
        // These two change together: the destructor writes m_current only if m_selected is set. An
        // empty choice counts as a selection as well.
        m_current = chosen;
        m_selected = true;
        return chosen;
    } catch (const std::exception &e) {
        const QString detail = QString::fromUtf8(e.what());
        accessError(detail);
        return fail(FailureKind::DeviceError, detail);
    }
}

Result<ScanSource> AcquisitionService::sourceForAcquisition(const ScanSource &wanted)
{
    // Any failure of this lookup, a device error included, leads to the missing-scanner question
    // below.
    Result<ScanSource> found = resolveSource(wanted, false);
    if (found)
        return found;
    switch (m_ui.missingSource(wanted.name)) {
    case TwainMissingSourceAction::Reconnect:
        m_ui.reconnectSource();
        // The list has to be read again before the second lookup, which would otherwise search the
        // old one. There is a single retry; if it fails, the failure is reported and returned.
        enumerateSources();
        found = resolveSource(wanted, false);
        if (!found)
            m_ui.reportProblem(TwainProblem::ScannerNotFound, wanted.name);
        return found;
    case TwainMissingSourceAction::SelectOther:
        // `force` opens the list although `wanted` carries an index; without it selectSource would
        // take that index as it stands.
        return selectSource(wanted, true);
    case TwainMissingSourceAction::Abandon:
        break;
    }
    return fail(FailureKind::Refused, wanted.name);
}

AcquisitionRun AcquisitionService::acquire(const ScanSource &wanted, TwainTransferMode mode, bool debug)
{
    // Dropped before anything can fail, so that getPage cannot hand out pages of the previous run
    // after a failed one.
    m_pages.clear();
    const Result<ScanSource> source = wanted.index == -1 ? selectSource(wanted, true) : sourceForAcquisition(wanted);
    if (!source)
        return { source.cancelled() ? ScanSource {} : wanted, source.failure() };
    Result<TwainPageList> pages = runDialog(*source, mode, debug);
    if (!pages)
        return { *source, pages.failure() };
    m_pages = std::move(*pages);
    if (m_pages.isEmpty())
        return { *source, AcquiredPage {} };
    return { *source, getPage(0) };
}

Result<AcquiredPage> AcquisitionService::getPage(int page) const
{
    if (page < 0 || page >= m_pages.size())
        return fail(FailureKind::NotFound, QString::number(page));
    // With three pages, page 1 gives 2 < 3, so more follow; page 2 gives 3 < 3, so it is the last.
    return AcquiredPage { m_pages.at(page).second, page + 1 < m_pages.size() };
}

Result<TwainPageList> AcquisitionService::runDialog(const ScanSource &source, TwainTransferMode mode, bool debug)
{
    if (!m_component)
        return fail(FailureKind::Unavailable);
    return m_ui.runAcquisition(*m_component, source, mode, debug);
}

Result<ScanSource> AcquisitionService::checkStoredScanner(const ScanSource &stored)
{
    for (;;) {
        // The loop ends when the lookup succeeds, when there is no stored name to ask about, or
        // when the user gives the scanner up; the number of tries is not limited. A stored index
        // of -1 succeeds on the first pass.
        Result<ScanSource> found = resolveSource(stored, false);
        if (found || stored.name.isEmpty() || !m_ui.keepMissingStoredSource(stored.name))
            return found;
        // The user has plugged the scanner in again: list the sources afresh before looking.
        enumerateSources();
    }
}
