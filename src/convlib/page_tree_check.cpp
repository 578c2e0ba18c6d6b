#include "page_tree_check.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>
#include <map>
#include <vector>

namespace vlcnv::render {
namespace {

enum class Mark {
    OnPath, // being walked: met again below itself, it closes a loop
    Done, // walked to its leaves: met again (a shared node), nothing more to see
};

struct Step {
    QPDFObjectHandle node;
    int nextKid = 0;
};

// Depth-first walk with every indirect node marked, so each node is walked once however often the
// tree shares it; a node met again while its own walk is open closes a loop, which the walk does
// not follow. A node without kids is a page, as the engine takes it. Stops at the first page.
PageTree walk(QPDF &pdf)
{
    std::map<QPDFObjGen, Mark> marks;
    std::vector<Step> path;
    bool looped = false;
    const auto enter = [&](QPDFObjectHandle node) {
        if (!node.isDictionary())
            return;
        if (node.isIndirect()) {
            const auto [it, inserted] = marks.emplace(node.getObjGen(), Mark::OnPath);
            if (!inserted) {
                looped = looped || it->second == Mark::OnPath;
                return;
            }
        }
        path.push_back(Step { node, 0 });
    };
    enter(pdf.getRoot().getKey("/Pages"));
    while (!path.empty()) {
        Step &top = path.back();
        QPDFObjectHandle kids = top.node.getKey("/Kids");
        if (!kids.isArray())
            return PageTree::Sound;
        if (top.nextKid < kids.getArrayNItems()) {
            enter(kids.getArrayItem(top.nextKid++));
            continue;
        }
        if (top.node.isIndirect())
            marks[top.node.getObjGen()] = Mark::Done;
        path.pop_back();
    }
    return looped ? PageTree::LoopsToNoPage : PageTree::Sound;
}

} // namespace

std::unique_ptr<QPDF> readStructure(const QByteArray &fileName)
{
    try {
        auto pdf = std::make_unique<QPDF>();
        pdf->setSuppressWarnings(true);
        pdf->processFile(fileName.constData());
        return pdf;
    } catch (const std::exception &) {
        return nullptr;
    }
}

PageTree checkPageTree(QPDF &pdf)
{
    try {
        return walk(pdf);
    } catch (const std::exception &) {
        // Whatever this reader cannot make out is left to the engine, under its deadline.
        return PageTree::Sound;
    }
}

} // namespace vlcnv::render
