#pragma once

// A look at a PDF file's page tree before the rendering engine is given the file: the engine
// walks a page tree that loops for as long as it is let, where the tree can be told to loop in a
// few milliseconds.

#include <QByteArray>

namespace vlcnv::render {

enum class PageTree {
    Sound, // no loop, or the file could not be read here (the engine then has its say)
    Loops, // a node of the tree is one of its own ancestors
};

// Checks the page tree of the PDF file named `fileName` (in the system's encoding).
PageTree checkPageTree(const QByteArray &fileName);

} // namespace vlcnv::render
