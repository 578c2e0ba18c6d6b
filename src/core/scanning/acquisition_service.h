#pragma once

// The acquisition service: the program's only way to a scanner. It keeps the chosen source
// between runs under "Software\KYP\kydwtwain", finds it again among the sources present (by
// product name, else by a sound-alike match), offers a way out when it is missing, runs one
// acquisition and hands the pages out one at a time. It shows nothing itself: what it asks and
// what goes wrong go to its user interface, which words them.

#include "core/common/color.h"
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
    // Runs one acquisition from source `index` of `component`: 1 when it ended with its pages
    // in `pages`, 0 otherwise (its own failures reported by the run itself).
    virtual int runAcquisition(TwainComponent &component, int index, const QString &name, TwainTransferMode mode,
        bool debug, TColor gaugeColor, TwainPageList &pages)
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

    // 1 when the library and the source manager are loaded, -1 otherwise (reported).
    int checkReady();
    int initialize(const QString &productFamily, const QString &productName, const QString &versionInfo, bool writeBack,
        TColor gaugeColor);
    void enumerateSources();
    int currentSource(int &index, QString &name) const;
    QString sourceName(int index) const;
    QString sourceDetails(int index) const;
    int resolveSource(int &index, QString &name, bool dialog);
    int selectSource(int &index, QString &name, bool force);
    int acquire(int &index, QString &name, TwainTransferMode mode, bool debug, TDibGraphic &bitmap, bool &morePages);
    int getPage(int page, TDibGraphic &bitmap, bool &morePages) const;
    int runDialog(int index, const QString &name, TwainTransferMode mode, TwainPageList &pages, bool debug);

    // The stored-scanner check of the program's start: looks for `index`/`name` among the
    // sources present; while it is missing and the user keeps it, lists the sources again and
    // looks once more. 1 when found (`index` and `name` are then those of the source found);
    // otherwise `index` is -1 and `name` empty.
    int CheckStoredScanner(int &index, QString &name);

    // State of the service, for the main window and tests.
    int pageCount() const { return int(m_pages.size()); }
    bool sourceSelected() const { return m_selected; }

private:
    int sourceCount() const;
    QString productName(int index) const;
    void accessError(const QString &detail);

    std::unique_ptr<TwainComponent> m_component;
    AcquisitionUserInterface &m_ui;
    TwainSettingsStore m_store;
    TwainPageList m_pages;
    int m_currentIndex = -1;
    QString m_currentName;
    bool m_selected = false;
    bool m_writeBack = false;
    TColor m_gaugeColor = clNone;
};
