#pragma once

// Built into the program only with the test suites (VL_BUILD_TESTS): lets the end-to-end tests
// drive a real run from the environment variable VELLUMIO_TEST_SCRIPT, a list of steps separated
// by ";", run once the main window shows:
//   answer=yes|no  the next question is answered so (questions are recorded; a message with only
//                  "OK" is acknowledged)
//   scan           clicks the scan button; the source's settings dialog is accepted as shown
//   dump=FOLDER    waits until the recovery copies are written, then writes each open document as
//                  FOLDER/<n>.png with FOLDER/titles.txt, the questions asked as
//                  FOLDER/questions.txt, and FOLDER/done last
//   quit           ends the program normally
// Without the variable nothing changes.

#include <memory>

class DocumentRecovery;
class DocumentWorkspace;
class QWidget;

class TestAutomation;

// Runs the steps (from the event loop).
void RunTestAutomation(
    TestAutomation &automation, QWidget &mainWindow, DocumentWorkspace &documents, DocumentRecovery &recovery);

void DeleteTestAutomation(TestAutomation *automation);

struct TestAutomationDeleter {
    void operator()(TestAutomation *automation) const { DeleteTestAutomation(automation); }
};

// Reads the script; null when the variable is not set. Made before the main window, so that its
// answers are in place for the first question.
std::unique_ptr<TestAutomation, TestAutomationDeleter> LoadTestAutomation();
