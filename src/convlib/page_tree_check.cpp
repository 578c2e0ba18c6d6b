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
    OnPath, // being walked: met again below itself, it makes a loop
    Done, // walked to its leaves without a loop: met again (a shared node), nothing to do
};

struct Step {
    QPDFObjectHandle node;
    int nextKid = 0;
};

// Depth-first walk with every indirect node marked, so each node is walked once however often the
// tree shares it, and a loop is found at the first node met again while its own walk is open.
bool loops(QPDF &pdf)
{
    std::map<QPDFObjGen, Mark> marks;
    std::vector<Step> path;
    const auto enter = [&](QPDFObjectHandle node) {
        if (!node.isDictionary())
            return false;
        if (node.isIndirect()) {
            const auto [it, inserted] = marks.emplace(node.getObjGen(), Mark::OnPath);
            if (!inserted)
                return it->second == Mark::OnPath;
        }
        path.push_back(Step { node, 0 });
        return false;
    };
    if (enter(pdf.getRoot().getKey("/Pages")))
        return true;
    while (!path.empty()) {
        Step &top = path.back();
        QPDFObjectHandle kids = top.node.getKey("/Kids");
        if (kids.isArray() && top.nextKid < kids.getArrayNItems()) {
            const QPDFObjectHandle kid = kids.getArrayItem(top.nextKid++);
            if (enter(kid))
                return true;
            continue;
        }
        if (top.node.isIndirect())
            marks[top.node.getObjGen()] = Mark::Done;
        path.pop_back();
    }
    return false;
}

} // namespace

PageTree checkPageTree(const QByteArray &fileName)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(fileName.constData());
        return loops(pdf) ? PageTree::Loops : PageTree::Sound;
    } catch (const std::exception &) {
        // Whatever this reader cannot make out is left to the engine, under its deadline.
        return PageTree::Sound;
    }
}

} // namespace vlcnv::render
