#include "core/output/page_assembly.h"

#include "core/pdf/pdf_error.h"

namespace {

// Thrown through the writer when the caller asks to stop.
struct WriteStopped {
};

} // namespace

TDibGraphic *TMyGetPageToConcatener::GetPage(int ImageNo, bool &FreeGraphic)
{
    if (ImageNo < 1 || ImageNo > FPages.size())
        return nullptr;
    FreeGraphic = true;
    return new TDibGraphic(FPages[ImageNo - 1].second);
}

TGetGraphicMethod TMyGetPageToConcatener::method()
{
    return [this](int ImageNo, bool &FreeGraphic) { return GetPage(ImageNo, FreeGraphic); };
}

TxxResult WritePagesToPdf(const QString &fileName, int count, const TGetGraphicMethod &source,
    const TPageStartedFn &onPage, QString *error, const TPdfClock &clock)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return xxresERROR;
    };
    if (count < 1)
        return fail(QStringLiteral("Aucune page à enregistrer."));
    if (!source)
        return fail(QStringLiteral("Aucune source de pages."));
    try {
        TPdfGraphic writer;
        if (clock)
            writer.setClock(clock);
        writer.MultiSaveToFile(fileName, count, [&](int ImageNo, bool &FreeGraphic) -> TDibGraphic * {
            if (onPage && !onPage(ImageNo))
                throw WriteStopped();
            return source(ImageNo, FreeGraphic);
        });
        return xxresOK;
    } catch (const WriteStopped &) {
        return xxresKO;
    } catch (const EPdfError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

TxxResult WritePagesToPdf(const QString &fileName, const TConcatPageList &pages, const TPageStartedFn &onPage,
    QString *error, const TPdfClock &clock)
{
    TMyGetPageToConcatener getter(pages);
    return WritePagesToPdf(fileName, int(pages.size()), getter.method(), onPage, error, clock);
}
