#pragma once

// The two questions the conversion may ask the user: which PDF file, and which page.
// The library shows its own dialogs; tests install a scripted replacement.

#include <QString>

namespace vlcnv {

class ConvertPrompts
{
public:
    virtual ~ConvertPrompts() = default;

    // File-open dialog for a PDF file. False when the user cancels (or no dialog can be shown).
    virtual bool askPdfFileName(QString &fileName) = 0;

    // Page prompt for a document of `pageCount` pages: `typedText` receives what the user typed.
    // False on Cancel (or when no dialog can be shown).
    virtual bool askPageNumber(int pageCount, QString &typedText) = 0;
};

// The prompts in use: the installed ones, else the library's own dialogs.
ConvertPrompts &convertPrompts();

// Installs `prompts` (not owned) in place of the dialogs; nullptr restores the dialogs.
void setConvertPrompts(ConvertPrompts *prompts);

// Texts of the dialogs.
QString pdfFileDialogTitle();
QString pdfFileDialogFilter();
QString pagePromptTitle();
QString pagePromptText(int pageCount);

} // namespace vlcnv
