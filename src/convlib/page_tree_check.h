#pragma once

// A look at a PDF file's page tree before the rendering engine is given the file: the engine
// walks a page tree that loops and holds no page for as long as it is let, where such a tree is
// told in a few milliseconds. A tree that loops but leads to pages is left to the engine, which
// renders them.

#include <QByteArray>

#include <memory>

class QPDF;

namespace vlcnv::render {

enum class PageTree {
    Sound, // a page can be reached, or no loop, or the file could not be read here
    LoopsToNoPage, // a node of the tree is one of its own ancestors, and no page is reached
};

// The file named `fileName` (in the system's encoding) as the PDF library reads it, warnings kept
// quiet (QPDF::anyWarnings() tells whether it had to repair anything); nothing when it cannot be
// read here.
std::unique_ptr<QPDF> readStructure(const QByteArray &fileName);

// Checks the page tree of `pdf`.
PageTree checkPageTree(QPDF &pdf);

} // namespace vlcnv::render
