#pragma once

// "Options": the stored settings of the program on four pages (general options, scanning,
// faxes, modules) chosen with a column of picture buttons on the left.

#include "core/settings/fax_option.h"
#include "ui/dialogs/editing_dialog.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class AppSettings;
class ColorCircle;

class OptionsDialog : public EditingDialog
{
    Q_OBJECT
public:
    // What the dialog's check buttons run, handed over by the program's wiring. A check left
    // empty keeps its button disabled.
    struct Services {
        // The update check asked by the user: `done(result, found, error)` with result 0 (or 1
        // when not connected), found when a newer version was announced, and the reason when
        // no version could be read. `context` ends the check when it is destroyed.
        std::function<void(QObject *context, std::function<void(int result, bool found, const QString &error)> done)>
            CheckForUpdates;
        // The text-recognition test for a language: true with the engine's description.
        std::function<bool(const QString &language, QString &description, QString &error)> CheckOcr;
        // The names of the installed printers; empty: the system's list.
        std::function<QStringList()> PrinterNames;
    };

    OptionsDialog(AppSettings &general, Services services, QWidget *parent = nullptr);

    // Loads the settings into the controls.
    void Prepare();

    void PB_GENERALClick();
    void PB_SCANNERClick();
    void PB_FAXClick();
    void PB_MODULESClick();
    void OBJ_COLORMouseDown();
    void RB_FAXClick();
    void PB_VALIDERClick();
    void PB_CHECKUPDATEClick();
    void PB_OCR_CHECKClick();

    QStackedWidget *pageList() const { return OBJ_PageList; }
    // The colour of the circle.
    QColor circleColor() const;

    // Save-format filters, in the order of the list.
    static QStringList saveFormatFilters();

private:
    QFrame *buildLeftBar(QWidget *parent);
    void buildGeneralPage();
    void buildScanningPage();
    void buildFaxPage();
    void buildModulesPage();
    void connectCommands();
    void FormCreate();
    void loadGeneralSettings();
    void loadScanningSettings();
    void loadFaxSettings();
    void storeGeneralSettings();
    void storeScanningSettings();
    void storeFaxSettings();
    void showPage(int index);
    void DVDoModif();
    void fillCodeFromStore(const QString &code);

    AppSettings &m_general;
    Services m_services;
    FaxOption m_faxOption; // the stored option, read when the dialog was prepared
    QString m_code; // the fax service code known when the dialog was prepared
    bool m_loading = false;

    QFrame *OBJ_LEFTBAR;
    QToolButton *PB_GENERAL;
    QToolButton *PB_SCANNER;
    QToolButton *PB_FAX;
    QToolButton *PB_MODULES;
    QStackedWidget *OBJ_PageList;

    ColorCircle *OBJ_COLOR;
    QCheckBox *CHK_AUTOPRINT;
    QCheckBox *CHK_NOCONFIRMONRECCLOSE;
    QComboBox *CB_SAVEFORMAT;
    QCheckBox *CHK_SHOWHELP;
    QCheckBox *CHK_MODEXP;
    QCheckBox *CHK_CheckUpdates;
    QPushButton *PB_CHECKUPDATE;

    QComboBox *CB_SCAN_TM;
    QCheckBox *CHK_SCAN_SHOWUI;
    QCheckBox *CHK_SCAN_STRAIGHTEN;
    QCheckBox *CHK_SCAN_TRIM;
    QCheckBox *CHK_SCAN_BLANK;
    QCheckBox *CHK_SCAN_UPRIGHT;

    QRadioButton *RB_FAX_NONE;
    QRadioButton *RB_FAX_PRINTER;
    QComboBox *CB_FAX_PRINTERS;
    QRadioButton *RB_FAX_MEL;
    QComboBox *CB_FAX_MEL;
    QLabel *TE_FAX_MELLogin;
    QLineEdit *EF_FAX_MELLogin;
    QLabel *TE_FAX_MELPW;
    QLineEdit *EF_FAX_MELPW;

    QComboBox *CB_OCR_LANGUAGE;
    QComboBox *CB_OCR_MODE;
    QPushButton *PB_OCR_CHECK;
};

// Creates the options dialog, prepares it and shows it modally.
void ShowOptionsDialog(AppSettings &general, OptionsDialog::Services services, QWidget *parent = nullptr);
