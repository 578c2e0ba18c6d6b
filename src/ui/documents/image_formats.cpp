/*
 * Fills the writer registry with the image formats documents can be saved in, leaving extensions
 * that already have a writer as they are.
 */
#include "ui/documents/image_formats.h"

#include "core/imaging/bmp_writer.h"
#include "core/imaging/image_writer_registry.h"
#include "core/imaging/jpeg_writer.h"
#include "core/imaging/png_writer.h"
#include "core/pdf/pdf_graphic.h"

void RegisterImageFormats()
{
    const struct {
        const char *extension;
        TImageWriter writer;
    } writers[] = {
        { "BMP", &bmpfile::writeImage },
        { "JPG", &jpegfile::writeImage },
        { "JPEG", &jpegfile::writeImage },
        { "PNG", &pngfile::writeImage },
    };
    // Writers are looked up by extension, so "JPG" and "JPEG" each need an entry although they
    // share one writer.
    for (const auto &w : writers) {
        if (!ImageWriterRegistry::isRegistered(QString::fromLatin1(w.extension)))
            ImageWriterRegistry::registerWriter(QString::fromLatin1(w.extension), w.writer);
    }
    RegisterPdfImageWriter();
}
