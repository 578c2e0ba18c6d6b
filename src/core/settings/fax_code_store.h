#pragma once

// The code of the mail fax service is a secret: it never goes to the registry. It is kept in
// the system keyring when there is one; otherwise it is kept in memory for the run only.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Access to a keyring. Calls answer later, on the event loop of the calling thread.
class Keyring
{
public:
    virtual ~Keyring();
    // `done(ok, value)`: ok false when there is no keyring or no entry.
    virtual void Read(const QString &key, std::function<void(bool ok, const QString &value)> done) = 0;
    // An empty value removes the entry. `done(ok)`: false when it could not be stored.
    virtual void Write(const QString &key, const QString &value, std::function<void(bool ok)> done) = 0;
};

// The system keyring through QtKeychain (Secret Service, KWallet...), never its plain-text
// fall-back.
std::unique_ptr<Keyring> MakeSystemKeyring();

class FaxCodeStore : public QObject
{
    Q_OBJECT
public:
    // The store of the run, over the system keyring unless another one was installed.
    static FaxCodeStore &Instance();
    // Replaces the keyring (tests); null puts the system keyring back. Forgets the run's code.
    static void SetKeyring(std::unique_ptr<Keyring> keyring);

    // Keeps the code for the run at once and hands it to the keyring.
    void Store(const QString &code);
    // The code: the one kept this run, else the keyring's (empty when none). `done` is called
    // once, later, from the event loop.
    void Load(std::function<void(const QString &code)> done);
    // False once the keyring refused a read or a write.
    bool KeyringWorks() const { return m_keyringWorks; }

    static QString KeyName() { return QStringLiteral("fax-service-code"); }

private:
    explicit FaxCodeStore(std::unique_ptr<Keyring> keyring);

    std::unique_ptr<Keyring> m_keyring;
    QString m_code;
    bool m_known = false;
    bool m_keyringWorks = true;
};
