/*
 * Holds the fax service code in memory for the run and passes it to the system keyring through
 * QtKeychain jobs that answer later. A single store sits in a static slot, made on first use by
 * Instance() and replaced whole by SetKeyring(). Store() records the code before the keyring
 * answers, so Load() asks the keyring only while nothing was stored in this run. A failed read or
 * write only lowers m_keyringWorks; a stored code stays available from memory.
 */
#include "core/settings/fax_code_store.h"

#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

Keyring::~Keyring() = default;

namespace {

const QString serviceName = QStringLiteral("Vellumio");

class SystemKeyring : public Keyring
{
public:
    void Read(const QString &key, std::function<void(bool, const QString &)> done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(serviceName);
        // The job deletes itself after it finishes, so nothing here owns it.
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job *j) {
            auto *read = static_cast<QKeychain::ReadPasswordJob *>(j);
            const bool ok = read->error() == QKeychain::NoError;
            done(ok, ok ? read->textData() : QString());
        });
        job->start();
    }

    void Write(const QString &key, const QString &value, std::function<void(bool)> done) override
    {
        QKeychain::Job *job = nullptr;
        if (value.isEmpty()) {
            auto *remove = new QKeychain::DeletePasswordJob(serviceName);
            job = remove;
        } else {
            auto *write = new QKeychain::WritePasswordJob(serviceName);
            write->setTextData(value);
            job = write;
        }
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        // The callback runs after this method has returned, when the `value` reference may be
        // gone, so it captures this flag instead.
        const bool removing = value.isEmpty();
        QObject::connect(job, &QKeychain::Job::finished, [done, removing](QKeychain::Job *j) {
            // Removing an entry that is not there is no failure.
            done(j->error() == QKeychain::NoError || (removing && j->error() == QKeychain::EntryNotFound));
        });
        job->start();
    }
};

std::unique_ptr<FaxCodeStore> &storeSlot()
{
    static std::unique_ptr<FaxCodeStore> store;
    return store;
}

} // namespace

std::unique_ptr<Keyring> MakeSystemKeyring()
{
    return std::make_unique<SystemKeyring>();
}

FaxCodeStore::FaxCodeStore(std::unique_ptr<Keyring> keyring)
    : m_keyring(std::move(keyring))
{
}

FaxCodeStore &FaxCodeStore::Instance()
{
    std::unique_ptr<FaxCodeStore> &slot = storeSlot();
    if (!slot)
        slot.reset(new FaxCodeStore(MakeSystemKeyring()));
    return *slot;
}

void FaxCodeStore::SetKeyring(std::unique_ptr<Keyring> keyring)
{
    // The old store is destroyed with its code, so a reference obtained earlier from Instance() is
    // no longer valid.
    storeSlot().reset(new FaxCodeStore(keyring ? std::move(keyring) : MakeSystemKeyring()));
}

void FaxCodeStore::Store(const QString &code)
{
    m_code = code;
    m_known = true;
    // The answer can arrive after SetKeyring() has destroyed this store; the guarded pointer is
    // then null and the answer is ignored.
    QPointer<FaxCodeStore> self(this);
    m_keyring->Write(KeyName(), code, [self](bool ok) {
        if (self && !ok)
            self->m_keyringWorks = false;
    });
}

void FaxCodeStore::Load(std::function<void(const QString &)> done)
{
    // An empty code that was stored counts as known too. The answer is queued so that `done` runs
    // after Load() has returned, as it does with the keyring.
    if (m_known) {
        const QString code = m_code;
        QTimer::singleShot(0, this, [done, code] { done(code); });
        return;
    }
    QPointer<FaxCodeStore> self(this);
    m_keyring->Read(KeyName(), [self, done](bool ok, const QString &value) {
        if (!self)
            return;
        if (!ok)
            self->m_keyringWorks = false;
        // A code typed meanwhile wins over the keyring's.
        done(self->m_known ? self->m_code : value);
    });
}
