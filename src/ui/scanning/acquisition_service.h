#pragma once

// The acquisition service: the program's only way to a scanner. It keeps the chosen source
// between runs under "Software\KYP\kydwtwain", finds it again among the sources present (by
// product name, else by a sound-alike match), offers a way out when it is missing, runs one
// acquisition in the dialog TKYXXDTWAIN and hands the pages out one at a time.

#include "core/common/color.h"
#include "core/imaging/dib_graphic.h"
#include "core/scanning/twain_types.h"
#include "ui/scanning/acquisition_dialog.h"

#include <QString>

#include <memory>

class TwainComponent;

// Program start, before the main window: clears the flags, makes the component (the SANE one
// when none is given) and reads the stored source.
void KYXXNTWAIN_Startup(std::unique_ptr<TwainComponent> component = nullptr);
// Program end: frees the pages and the component and, when a source was resolved or selected
// during the run and write-back is on, writes it to the registry.
void KYXXNTWAIN_Shutdown();
// The component of the service (null outside Startup / Shutdown).
TwainComponent *KYXXNTWAIN_Component();

// 1 when the library and the source manager are loaded, -1 otherwise (with its message).
int KYXXNTWAIN_Check();
int KYXXNTWAIN_Init(const QString &productFamily, const QString &productName, const QString &versionInfo,
                    bool writeBack, TColor gaugeColor);
void KYXXNTWAIN_Enumerate();
int KYXXNTWAIN_GetCurrent(int &index, QString &name);
QString KYXXNTWAIN_SourceName(int index);
QString KYXXNTWAIN_SourceDetails(int index);
int KYXXNTWAIN_Resolve(int &index, QString &name, bool dialog);
int KYXXNTWAIN_Select(int &index, QString &name, bool force);
int KYXXNTWAIN_Acquire(int &index, QString &name, TwainTransferMode mode, bool debug, TDibGraphic &bitmap,
                       bool &morePages);
int KYXXNTWAIN_GetPage(int page, TDibGraphic &bitmap, bool &morePages);
int KYXXNTWAIN_RunDialog(TwainComponent *component, int index, const QString &name, TwainTransferMode mode,
                         TKYTwainPageList &pages, TColor gaugeColor, bool debug);

// State of the service, for the main window and tests.
int KYXXNTWAIN_PageCount();
bool KYXXNTWAIN_Selected();
