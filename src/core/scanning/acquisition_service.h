#pragma once

// The acquisition service: the program's only way to a scanner. It keeps the chosen source
// between runs under "Software\KYP\kydwtwain", finds it again among the sources present (by
// product name, else by a sound-alike match), offers a way out when it is missing, runs one
// acquisition and hands the pages out one at a time. It shows nothing itself: what it asks and
// what goes wrong go to its user interface, which words them.

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/scanning/twain_component.h"
#include "core/scanning/twain_settings_store.h"
#include "core/scanning/twain_types.h"

#include <QString>

#include <memory>

// What went wrong, for the user interface to word.
enum class TwainProblem {
    LibraryNotLoaded, // the scanner library could not be loaded
    SourceManagerNotLoaded, // the source manager could not be loaded
    AccessError, // the sources could not be read (the detail says why)
    ScannerNotFound, // the scanner is still missing after the user reconnected it
};

// The user's answer when the chosen scanner is missing at acquisition time.
enum class TwainMissingSourceAction { Reconnect, SelectOther, Abandon };

// A scanner as the service and the settings know it: its place among the sources present and
// its product name. Index -1 is no scanner.
struct ScanSource {
    int index = -1;
    QString name;

    bool operator==(const ScanSource &) const = default;
};

// One page handed out by the service, and whether more pages of the same run follow.
struct AcquiredPage {
    TDibGraphic page;
    bool morePages = false;
};

// What one acquisition gives: the source it ended on and the first page of the run, or why
// there is none.
struct AcquisitionRun {
    // The source resolved or chosen; the wanted one when none was reached, and no source (index
    // -1) when the user cancelled the choice of one.
    ScanSource source;
    // Cancelled: the user cancelled the choice of a source or the run; Refused: the user gave up
    // on a missing scanner, or the run ended without a page; NotFound: the scanner is missing;
    // DeviceError, Unavailable: the sources could not be read, or the run failed (each problem
    // already told to the user).
    Result<AcquiredPage> firstPage;
};

// What the service asks its user: the source choice of TwainUserInterface (selection list,
// the source's settings, its notices), what to do about a missing scanner, and one acquisition
// run. The program's dialogs implement it; tests script it.
class AcquisitionUserInterface : public TwainUserInterface
{
public:
    // The chosen scanner `name` is not among the sources present: what to do.
    virtual TwainMissingSourceAction missingSource(const QString &name) = 0;
    // Returns once the user says the scanner is plugged in again.
    virtual void reconnectSource() = 0;
    // The scanner `name` stored by the last run is missing at start-up: true when the user keeps
    // it and has plugged it in again (the service then looks once more).
    virtual bool keepMissingStoredSource(const QString &name) = 0;
    // A failure, with its detail (a position or the reason given by the component).
    virtual void reportProblem(TwainProblem problem, const QString &detail) = 0;
    // Runs one acquisition from `source` of `component`: the pages it ended with, or why there
    // are none (its own failures reported by the run itself).
    virtual Result<TwainPageList> runAcquisition(
        TwainComponent &component, const ScanSource &source, TwainTransferMode mode, bool debug)
        = 0;
};

class AcquisitionService
{
public:
    // Program start: clears the flags, takes the component (the SANE one when none is given),
    // hands it `ui` for the source's questions and reads the source stored in `store`. The
    // user interface outlives the service.
    AcquisitionService(std::unique_ptr<TwainComponent> component, AcquisitionUserInterface &ui,
        TwainSettingsStore store = TwainSettingsStore());
    // Program end: frees the pages and the component and, when a source was resolved or
    // selected during the run and write-back is on, writes it to the store.
    ~AcquisitionService();
    AcquisitionService(const AcquisitionService &) = delete;
    AcquisitionService &operator=(const AcquisitionService &) = delete;

    TwainComponent *Component() const { return m_component.get(); }
    AcquisitionUserInterface &UserInterface() const { return m_ui; }

    // Loads the library and the source manager when they are not yet. Unavailable when either
    // could not be loaded, DeviceError when the component failed (each reported).
    Outcome checkReady();
    // checkReady, then gives the component the program's identity, the memory transfer and the
    // temporary folder; `writeBack` says whether the source chosen is stored at the end.
    Outcome initialize(
        const QString &productFamily, const QString &productName, const QString &versionInfo, bool writeBack);
    // Reads the list of sources again (an access error is reported).
    void enumerateSources();
    // The source chosen during this run, else the one stored by the last.
    ScanSource currentSource() const;
    // The display name and the identity of source `index`, "(Inconnu)" when there is none.
    QString sourceName(int index) const;
    QString sourceDetails(int index) const;

    // Finds `wanted` among the sources present: at its index when the product name matches there
    // (or no name is given), else by its product name, else by a sound-alike of it (at its index
    // first). Found by index or name, the source becomes the current one; found by sound-alike,
    // only its name is corrected. No source wanted (index -1) is found as it is, or, with
    // `dialog`, goes to the selection list. NotFound when missing, DeviceError when the sources
    // could not be read (reported).
    Result<ScanSource> resolveSource(const ScanSource &wanted, bool dialog);
    // The selection list when `force` or no source is wanted, and the source chosen (or the
    // wanted one) becomes the current one. Cancelled when the list was cancelled, DeviceError
    // when the sources could not be read (reported).
    Result<ScanSource> selectSource(const ScanSource &wanted, bool force);
    // One acquisition from `wanted` (the selection list when it is -1; the user's choice when it
    // is missing); its pages are kept for getPage.
    AcquisitionRun acquire(const ScanSource &wanted, TwainTransferMode mode, bool debug);
    // Page `page` (from 0) of the last acquisition; NotFound past its pages.
    Result<AcquiredPage> getPage(int page) const;
    // The acquisition run of the user interface, from `source`.
    Result<TwainPageList> runDialog(const ScanSource &source, TwainTransferMode mode, bool debug);

    // The stored-scanner check of the program's start: looks for `stored` among the sources
    // present; while it is missing and the user keeps it, lists the sources again and looks once
    // more. The source found (as it is when none is stored); NotFound when it stays missing.
    Result<ScanSource> checkStoredScanner(const ScanSource &stored);

    // State of the service, for the main window and tests.
    int pageCount() const { return int(m_pages.size()); }
    bool sourceSelected() const { return m_selected; }

private:
    int sourceCount() const;
    QString productName(int index) const;
    void accessError(const QString &detail);
    Result<ScanSource> findSource(const ScanSource &wanted);
    Result<ScanSource> sourceForAcquisition(const ScanSource &wanted);

    std::unique_ptr<TwainComponent> m_component;
    AcquisitionUserInterface &m_ui;
    TwainSettingsStore m_store;
    TwainPageList m_pages;
    ScanSource m_current;
    bool m_selected = false;
    bool m_writeBack = false;
};
