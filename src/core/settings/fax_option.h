#pragma once

#include <QString>
#include <QStringList>

// The fax service's stored option (AppSettings::FaxOption), four "|"-separated fields:
// "service|login|code|printer". The printer form fills only the printer ("|||Fax Canon"); the
// mail form the index of the mail service and the login, with the code field left empty
// ("0|jdupont||"): the code is a secret kept in the keyring, though an older version left it
// in the option. A text reads and writes back unchanged, fields past the printer and a shorter
// text included.
struct FaxOption {
    QString service; // the mail service's index in the list of services, as stored
    QString login;
    QString code;
    QString printer;
    QStringList furtherFields; // past the printer, as they were
    // How many fields the text had; the text written has at least as many, and at least as many
    // as it takes to hold every field that is set.
    qsizetype fieldCount = 4;

    static FaxOption parse(const QString &text);
    QString format() const;

    static FaxOption forPrinter(const QString &printer);
    static FaxOption forMail(int serviceIndex, const QString &login);

    // The service field as an index; -1 when it holds no number.
    int serviceIndex() const;
    // The mail form (a service is given) with its code field emptied; any other form unchanged.
    FaxOption withoutCode() const;

    bool operator==(const FaxOption &) const = default;
};
