/*
 * Recognises PDF pages whose only visible content is one JPEG filling the page, and draws them
 * with libjpeg-turbo instead of the PDF engine. findSingleImagePage() checks the page's
 * attributes, walks its content with ImageOnlyContent, compares the image's transformation with
 * the page box and has plainJpegImage() copy out the compressed data. drawSingleImagePage()
 * decodes that data, shrunk where possible, and scales it to the size asked. Both return an empty
 * result for what they do not handle, and the caller then turns to the engine, so a case belongs
 * here only if its drawing is fully understood.
 */
#include "single_image_page.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QSysInfo>

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vlcnv::render {
namespace {

// Points: a page box and the image's place on it must agree to this.
constexpr double kPlaceTolerance = 0.01;

// The page's content, operator by operator: it may save and restore the graphics state, change
// the transformation, set state that an image does not use (colours, line styles), paint the
// named image once, and show text only in the invisible mode (3). Anything else ends the walk.
class ImageOnlyContent : public QPDFObjectHandle::ParserCallbacks
{
public:
    // Operands come before their operator in a content stream: they are gathered here until the
    // operator arrives, judged with it, then cleared.
    void handleObject(QPDFObjectHandle object) override
    {
        if (m_refused)
            return;
        if (!object.isOperator()) {
            m_operands.push_back(object);
            return;
        }
        if (!accept(object.getOperatorValue()))
            refuse();
        m_operands.clear();
    }
    // Operands without an operator, or a BT without its ET, mean the content is cut short or
    // malformed.
    void handleEOF() override
    {
        if (!m_operands.empty() || m_inText)
            m_refused = true;
    }

    // The name painted, when the content paints that one image and nothing else visible.
    std::optional<std::string> image() const
    {
        if (m_refused || m_imageName.empty())
            return std::nullopt;
        return m_imageName;
    }
    // The transformation the image was painted with: a b c d e f.
    const std::array<double, 6> &imageMatrix() const { return m_imageMatrix; }

private:
    // The part of the graphics state that q saves and Q restores here. It starts with the identity
    // matrix and text mode 0, which is visible text.
    struct State {
        std::array<double, 6> ctm { 1, 0, 0, 1, 0, 0 };
        int textMode = 0;
    };

    void refuse()
    {
        m_refused = true;
        // The rest of the content cannot change the answer.
        terminateParsing();
    }

    // True only for exactly `count` operands, all numeric; `out` may be partly filled otherwise.
    bool numbers(size_t count, std::vector<double> &out)
    {
        if (m_operands.size() != count)
            return false;
        out.clear();
        for (QPDFObjectHandle &operand : m_operands) {
            if (!operand.isNumber())
                return false;
            out.push_back(operand.getNumericValue());
        }
        return true;
    }

    // Tells whether the content may still be a single image after `op`, updating the state on the
    // way. An operator not listed is refused, among them gs, path painting and clipping, shadings
    // and inline images.
    bool accept(const std::string &op)
    {
        // Colours can be ignored because plainJpegImage() refuses image masks, the kind of image
        // that is painted in the current colour.
        static const std::set<std::string> stateOnly { "w", "J", "j", "M", "d", "ri", "i", "g", "G", "rg", "RG", "k",
            "K", "cs", "CS", "sc", "SC", "scn", "SCN" };
        static const std::set<std::string> textState { "Tc", "Tw", "Tz", "TL", "Tf", "Ts", "Td", "TD", "Tm", "T*" };
        static const std::set<std::string> textShow { "Tj", "TJ", "'", "\"" };
        std::vector<double> values;
        // The stack begins with one state, so the 63rd nested q brings it to 64 and is refused.
        // This bounds the memory a hostile or broken nesting could take.
        if (op == "q") {
            m_states.push_back(m_states.back());
            return m_operands.empty() && m_states.size() < 64 && !m_inText;
        }
        if (op == "Q") {
            // The bottom state must stay, since the other operators use back() without a check.
            if (!m_operands.empty() || m_states.size() < 2 || m_inText)
                return false;
            m_states.pop_back();
            return true;
        }
        if (op == "cm") {
            if (!numbers(6, values) || m_inText)
                return false;
            std::array<double, 6> &t = m_states.back().ctm;
            const std::array<double, 6> m { values[0], values[1], values[2], values[3], values[4], values[5] };
            // The new matrix is applied before the current one. After "2 0 0 2 0 0 cm", "1 0 0 1
            // 10 20 cm" gives e = 10 * 2 = 20 and f = 20 * 2 = 40. The list is computed in full
            // before the assignment, so reading `t` on the right is sound.
            t = { m[0] * t[0] + m[1] * t[2], m[0] * t[1] + m[1] * t[3], m[2] * t[0] + m[3] * t[2],
                m[2] * t[1] + m[3] * t[3], m[4] * t[0] + m[5] * t[2] + t[4], m[4] * t[1] + m[5] * t[3] + t[5] };
            return true;
        }
        if (op == "Do") {
            // A second Do is refused, even for the same name. Whether the name is an image or a
            // form is settled later by plainJpegImage().
            if (m_operands.size() != 1 || !m_operands[0].isName() || !m_imageName.empty() || m_inText)
                return false;
            m_imageName = m_operands[0].getName();
            // Copied now, because a later Q or cm changes the current matrix.
            m_imageMatrix = m_states.back().ctm;
            return true;
        }
        if (stateOnly.count(op))
            return true;
        if (op == "BT") {
            if (!m_operands.empty() || m_inText)
                return false;
            m_inText = true;
            return true;
        }
        if (op == "ET") {
            if (!m_operands.empty() || !m_inText)
                return false;
            m_inText = false;
            return true;
        }
        if (op == "Tr") {
            if (!numbers(1, values))
                return false;
            // Kept in the current state, so that Q brings back the mode in force before q.
            m_states.back().textMode = int(values[0]);
            return true;
        }
        // The operators that move the text position are valid between BT and ET only; the other
        // settings may also stand outside.
        if (textState.count(op))
            return m_inText || op == "Tc" || op == "Tw" || op == "Tz" || op == "TL" || op == "Tf" || op == "Ts";
        // Mode 3 neither fills nor strokes, as in the hidden text layer laid over a scanned page.
        if (textShow.count(op))
            return m_inText && m_states.back().textMode == 3;
        return false;
    }

    std::vector<QPDFObjectHandle> m_operands;
    std::vector<State> m_states { State() };
    bool m_inText = false;
    bool m_refused = false;
    std::string m_imageName;
    std::array<double, 6> m_imageMatrix {};
};

// `name` carries its leading slash, as getName() returns it.
bool isName(QPDFObjectHandle object, const char *name)
{
    return object.isName() && object.getName() == name;
}

// [x0 y0 x1 y1] put in order; false when it is not four numbers.
bool readBox(QPDFObjectHandle box, std::array<double, 4> &out)
{
    if (!box.isArray() || box.getArrayNItems() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = box.getArrayItem(i);
        if (!item.isNumber())
            return false;
        out[size_t(i)] = item.getNumericValue();
    }
    // A PDF rectangle may name any two opposite corners: [612 792 0 0] becomes [0 0 612 792].
    if (out[0] > out[2])
        std::swap(out[0], out[2]);
    if (out[1] > out[3])
        std::swap(out[1], out[3]);
    return out[2] - out[0] > 0 && out[3] - out[1] > 0;
}

bool near(double a, double b)
{
    return std::abs(a - b) <= kPlaceTolerance;
}

// A JPEG image dictionary that paints its samples as they are decoded.
bool plainJpegImage(QPDFObjectHandle image, SingleImagePage &out)
{
    if (!image.isStream())
        return false;
    QPDFObjectHandle dict = image.getDict();
    if (!isName(dict.getKey("/Subtype"), "/Image"))
        return false;
    // These keys can change, mask, hide or replace the samples, so their mere presence refuses the
    // image.
    for (const char *key : { "/Decode", "/SMask", "/Mask", "/OC", "/Alternates" })
        if (dict.hasKey(key))
            return false;
    QPDFObjectHandle mask = dict.getKey("/ImageMask");
    if (mask.isBool() && mask.getBoolValue())
        return false;
    QPDFObjectHandle filter = dict.getKey("/Filter");
    // An array of one filter means the same as the filter alone. With a longer chain the raw data
    // would not be the JPEG itself.
    if (filter.isArray() && filter.getArrayNItems() == 1)
        filter = filter.getArrayItem(0);
    if (!isName(filter, "/DCTDecode"))
        return false;
    QPDFObjectHandle parameters = dict.getKey("/DecodeParms");
    if (parameters.isArray() && parameters.getArrayNItems() == 1)
        parameters = parameters.getArrayItem(0);
    // The default colour transform is what the decoder applies; a stated one may differ.
    if (!parameters.isNull() && !(parameters.isDictionary() && !parameters.hasKey("/ColorTransform")))
        return false;
    QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
    if (!bits.isInteger() || bits.getIntValue() != 8)
        return false;
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    if (!isName(space, "/DeviceRGB") && !isName(space, "/DeviceGray"))
        return false;
    // 65535 is the largest side a JPEG header can state in its 16-bit fields.
    QPDFObjectHandle width = dict.getKey("/Width"), height = dict.getKey("/Height");
    if (!width.isInteger() || !height.isInteger() || width.getIntValue() <= 0 || height.getIntValue() <= 0
        || width.getIntValue() > 65535 || height.getIntValue() > 65535)
        return false;
    out.width = int(width.getIntValue());
    out.height = int(height.getIntValue());
    out.grey = isName(space, "/DeviceGray");
    // The raw data is still JPEG compressed. Empty data is refused, and so is more than 1 GiB.
    const std::shared_ptr<Buffer> data = image.getRawStreamData();
    if (!data || data->getSize() == 0 || data->getSize() > size_t(1) << 30)
        return false;
    // This constructor copies the bytes, so the result does not depend on the buffer or the QPDF
    // object.
    out.jpeg = QByteArray(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
    return true;
}

// Frees the decoder on each way out of drawSingleImagePage(). The handle is null when the library
// could not create it.
struct Decompressor {
    tjhandle handle = tjInitDecompress();
    ~Decompressor()
    {
        if (handle)
            tjDestroy(handle);
    }
    Decompressor() = default;
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
};

} // namespace

std::optional<SingleImagePage> findSingleImagePage(QPDF &pdf, int index, QSizeF pointSize)
{
    // qpdf reports damaged objects by exceptions; here they just mean that the page is not
    // handled.
    try {
        const std::vector<QPDFObjectHandle> &pages = pdf.getAllPages();
        // qpdf reads objects as they are needed and may repair them with a warning, so the
        // warnings are looked at again after the content and after the image.
        if (index < 0 || size_t(index) >= pages.size() || pdf.anyWarnings())
            return std::nullopt;
        QPDFPageObjectHelper page(pages[size_t(index)]);
        // getAttribute() also finds values inherited from the page tree. Only a missing rotation
        // or exactly 0 passes; even 360 goes to the engine.
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        if (!rotate.isNull() && !(rotate.isInteger() && rotate.getIntValue() == 0))
            return std::nullopt;
        QPDFObjectHandle dict = page.getObjectHandle();
        if (dict.hasKey("/UserUnit"))
            return std::nullopt;
        QPDFObjectHandle annotations = dict.getKey("/Annots");
        if (!annotations.isNull() && !(annotations.isArray() && annotations.getArrayNItems() == 0))
            return std::nullopt;
        std::array<double, 4> box {}, crop {};
        if (!readBox(page.getAttribute("/MediaBox", false), box))
            return std::nullopt;
        // A crop box that differs from the media box would show just a part of the image, or a
        // margin around it.
        QPDFObjectHandle cropBox = page.getAttribute("/CropBox", false);
        if (!cropBox.isNull()
            && (!readBox(cropBox, crop) || !near(crop[0], box[0]) || !near(crop[1], box[1]) || !near(crop[2], box[2])
                || !near(crop[3], box[3])))
            return std::nullopt;
        // The size the engine gives must match too, so that both libraries mean the same page
        // area.
        if (!near(box[2] - box[0], pointSize.width()) || !near(box[3] - box[1], pointSize.height()))
            return std::nullopt;

        ImageOnlyContent content;
        page.parseContents(&content);
        const std::optional<std::string> name = content.image();
        if (!name || pdf.anyWarnings())
            return std::nullopt;
        const std::array<double, 6> &m = content.imageMatrix();
        // An image fills the unit square, so the matrix must stretch it exactly over the box: for
        // [0 0 612 792] that is 612 0 0 792 0 0. Turned, skewed, mirrored or shifted images fail
        // this test.
        if (!near(m[1], 0) || !near(m[2], 0) || !near(m[0], box[2] - box[0]) || !near(m[3], box[3] - box[1])
            || !near(m[4], box[0]) || !near(m[5], box[1]))
            return std::nullopt;

        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        if (!resources.isDictionary())
            return std::nullopt;
        QPDFObjectHandle objects = resources.getKey("/XObject");
        if (!objects.isDictionary())
            return std::nullopt;
        SingleImagePage found;
        // A name missing from the resources gives a null object, which plainJpegImage() refuses
        // because it is not a stream.
        if (!plainJpegImage(objects.getKey(*name), found) || pdf.anyWarnings())
            return std::nullopt;
        return found;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QImage drawSingleImagePage(const SingleImagePage &page, QSize size)
{
    if (size.isEmpty())
        return QImage();
    Decompressor jpeg;
    if (!jpeg.handle)
        return QImage();
    const auto *data = reinterpret_cast<const unsigned char *>(page.jpeg.constData());
    const auto length = static_cast<unsigned long>(page.jpeg.size());
    int width = 0, height = 0, subsampling = 0, colours = 0;
    if (tjDecompressHeader3(jpeg.handle, data, length, &width, &height, &subsampling, &colours) != 0)
        return QImage();
    // The JPEG's own header must agree with the PDF dictionary in colours and size. CMYK and YCCK
    // data match neither case.
    const bool coloursMatch = page.grey ? colours == TJCS_GRAY : (colours == TJCS_YCbCr || colours == TJCS_RGB);
    if (width != page.width || height != page.height || !coloursMatch)
        return QImage();
    // Enlarging is left to the engine: its interpolation differs from the smooth scale's.
    if (size.width() > width || size.height() > height)
        return QImage();

    // The decoder shrinks by 2, 4 or 8 in its transform, at no cost in quality that the smooth
    // scale after it would keep: the smallest of these sizes that is still no smaller than the page.
    int shrink = 1;
    // The divisions round up. For a 2480 x 3508 image asked at 992 x 1403, halving gives 1240 x
    // 1754, still large enough; a quarter would be 620 wide, too small, so shrink stays 2.
    while (shrink < 8 && (width + 2 * shrink - 1) / (2 * shrink) >= size.width()
        && (height + 2 * shrink - 1) / (2 * shrink) >= size.height())
        shrink *= 2;
    // Rounded up like the decoder's own scaled sizes, so a width of 2481 halves to 1241 and the
    // buffer fits the output exactly.
    const int decodedWidth = (width + shrink - 1) / shrink;
    const int decodedHeight = (height + shrink - 1) / shrink;
    QImage decoded(decodedWidth, decodedHeight, QImage::Format_RGB32);
    if (decoded.isNull())
        return QImage();
    // Format_RGB32 is 0xffRRGGBB in the machine's byte order.
    const int pixelFormat = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRA : TJPF_ARGB;
    // TJFLAG_STOPONWARNING turns damaged or truncated data into a failure, so a partly decoded
    // picture is not returned.
    if (tjDecompress2(jpeg.handle, data, length, decoded.bits(), decodedWidth, int(decoded.bytesPerLine()),
            decodedHeight, pixelFormat, TJFLAG_STOPONWARNING)
        != 0)
        return QImage();
    if (decoded.size() == size)
        return decoded;
    // The image covers the whole page, so it takes the page's pixel size even where rounding
    // alters the proportions slightly.
    QImage scaled = decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull() || scaled.size() != size)
        return QImage();
    // Smooth scaling may return another format. With Format_RGB32 the pixels are opaque and
    // servePage() sends them without laying them on white.
    if (scaled.format() != QImage::Format_RGB32)
        scaled = std::move(scaled).convertToFormat(QImage::Format_RGB32);
    return scaled;
}

} // namespace vlcnv::render
