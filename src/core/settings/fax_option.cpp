/*
 * Converts the fax option between its "|"-separated text and named fields. parse() remembers how
 * many fields the text had, and format() uses that count to write an untouched text back with the
 * same length.
 */
#include "core/settings/fax_option.h"

namespace {

const QChar kSeparator = u'|';
constexpr qsizetype kNamedFields = 4;

} // namespace

FaxOption FaxOption::parse(const QString &text)
{
    FaxOption option;
    // split() would return one empty field for an empty text, so this case is set apart to record
    // a count of zero.
    if (text.isEmpty()) {
        option.fieldCount = 0;
        return option;
    }
    const QStringList fields = text.split(kSeparator);
    option.fieldCount = fields.size();
    const auto field = [&](qsizetype i) { return i < fields.size() ? fields.at(i) : QString(); };
    option.service = field(0);
    option.login = field(1);
    option.code = field(2);
    option.printer = field(3);
    if (fields.size() > kNamedFields)
        option.furtherFields = fields.mid(kNamedFields);
    return option;
}

QString FaxOption::format() const
{
    QStringList fields { service, login, code, printer };
    fields += furtherFields;
    qsizetype count = qMax(fieldCount, kNamedFields + furtherFields.size());
    if (furtherFields.isEmpty()) {
        // A shorter text keeps its length unless a field it lacked has been set since.
        qsizetype used = kNamedFields;
        while (used > 0 && fields.at(used - 1).isEmpty())
            --used;
        // For "0|jdupont", fieldCount and used are both 2, so two fields are written; once a code
        // is set, used becomes 3 and "0|jdupont|" plus the code is written.
        count = qMax(qMin(fieldCount, kNamedFields), used);
    }
    return QStringList(fields.mid(0, count)).join(kSeparator);
}

FaxOption FaxOption::forPrinter(const QString &printer)
{
    FaxOption option;
    option.printer = printer;
    return option;
}

FaxOption FaxOption::forMail(int serviceIndex, const QString &login)
{
    FaxOption option;
    option.service = QString::number(serviceIndex);
    option.login = login;
    return option;
}

int FaxOption::serviceIndex() const
{
    bool number = false;
    const int index = service.toInt(&number);
    return number ? index : -1;
}

FaxOption FaxOption::withoutCode() const
{
    // fieldCount is copied too, so emptying the code keeps its separators.
    FaxOption option = *this;
    if (!service.isEmpty())
        option.code.clear();
    return option;
}
