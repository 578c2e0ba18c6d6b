#pragma once

// A TIFF of several pages written with libtiff, for the readers' and the import's tests.

#include <QFile>
#include <QSize>
#include <QString>

#include <tiffio.h>

#include <vector>

namespace testimg {

// One 8-bit grey page per size, page i filled with the grey level 40 * (i + 1), compressed with
// LZW, at 200 dpi, written to `path`. False when it could not be written.
inline bool writeMultiPageTiff(const QString &path, const std::vector<QSize> &sizes)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const QSize size = sizes[i];
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(size.height()));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(sizes.size()));
        std::vector<uint8_t> row(size_t(size.width()), uint8_t(40 * (i + 1)));
        for (int y = 0; y < size.height(); ++y)
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

} // namespace testimg
