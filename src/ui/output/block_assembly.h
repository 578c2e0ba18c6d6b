#pragma once

// The block scan's end: the scanned pages written into one PDF file the user names.

#include "core/output/page_assembly.h"

#include <QString>

class DocumentWorkspace;

// Writes the pages (at least two) into one PDF in one pass, after the save prompt. 0 written,
// 1 cancelled by the user, 2 failed; `message` says why on 1 and 2. Each run leaves its trace
// in "concat_bloc.log" of the log folder. The pages stay in the list unless they were written.
int ConcatenerBloc(TConcatPageList &pages, QString &fileName, QString &message);

// ConcatenerBloc for the block scan command: pages that were not written (fewer than two,
// prompt cancelled, write failed) are opened as unsaved documents, so that no scanned page is
// lost; a failed write also gets its error box.
int ConcatenerBlocOrOpenPages(
    TConcatPageList &pages, QString &fileName, QString &message, DocumentWorkspace &workspace);
