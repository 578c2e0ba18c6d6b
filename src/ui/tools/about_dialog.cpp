#include "ui/tools/about_dialog.h"
#include "app_version.h"

#include "core/common/system_information.h"
#include "ui/tools/tool_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The program's file version ("a.b.c.d").
QString programVersion()
{
    // The version set on the application object comes first; the compiled-in constant serves only
    // when none was set.
    const QString version = QApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(VL_APP_VERSION) : version;
}

} // namespace

AboutDialog::AboutDialog(const AboutBoxTexts &texts, QWidget *parent)
    : QDialog(parent)
    , m_system(new QListWidget(this))
{
    setObjectName(QStringLiteral("XXXXDABO"));
    setWindowTitle(QStringLiteral("A propos..."));
    SetToolFont(this);

    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("OBJ_PAGES"));

    auto *application = new QWidget(pages);
    application->setObjectName(QStringLiteral("PG_APPLICATION"));
    auto *icon = new QLabel(application);
    icon->setObjectName(QStringLiteral("IMG_ICON"));
    const QIcon appIcon = texts.FAppIcon.isNull() ? QApplication::windowIcon() : texts.FAppIcon;
    icon->setPixmap(appIcon.pixmap(64, 64));
    icon->setFixedSize(72, 72);
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto *name
        = new QLabel(texts.FAppName.isEmpty() ? QApplication::applicationDisplayName() : texts.FAppName, application);
    name->setObjectName(QStringLiteral("TE_APPNAME"));
    QFont big = font();
    big.setPointSize(24);
    big.setBold(true);
    name->setFont(big);
    auto *version = new QLabel(
        QStringLiteral("Version ") + (texts.FVersion.isEmpty() ? programVersion() : texts.FVersion), application);
    version->setObjectName(QStringLiteral("TE_VERSION"));
    auto *module = new QLabel(texts.FNomModule, application);
    module->setObjectName(QStringLiteral("TE_MODULE"));
    auto *comment = new QLabel(texts.FCommentaire, application);
    comment->setObjectName(QStringLiteral("TE_COMMENT"));
    comment->setWordWrap(true);
    auto *notice = new QLabel(texts.FNotice.isEmpty()
            ? QStringLiteral("Ce programme est protégé par le droit d'auteur. Toute reproduction ou distribution, "
                             "totale ou partielle, sans autorisation est interdite.")
            : texts.FNotice,
        application);
    notice->setObjectName(QStringLiteral("TE_NOTICE"));
    notice->setWordWrap(true);
    QFont small = font();
    small.setPointSize(6);
    notice->setFont(small);

    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(name);
    textColumn->addWidget(version);
    if (!texts.FAppDate.isEmpty())
        textColumn->addWidget(new QLabel(texts.FAppDate, application));
    textColumn->addSpacing(8);
    textColumn->addWidget(module);
    textColumn->addWidget(comment);
    textColumn->addStretch(1);
    textColumn->addWidget(notice);
    auto *appLayout = new QHBoxLayout(application);
    appLayout->addWidget(icon, 0, Qt::AlignTop);
    appLayout->addLayout(textColumn, 1);
    pages->addTab(application, QStringLiteral("Application"));

    auto *system = new QWidget(pages);
    system->setObjectName(QStringLiteral("PG_SYSTEM"));
    m_system->setObjectName(QStringLiteral("OBJ_SYSTEM"));
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSize(8);
    m_system->setFont(fixed);
    m_system->addItems(SystemInformationLines());
    auto *sysLayout = new QVBoxLayout(system);
    sysLayout->addWidget(m_system);
    pages->addTab(system, QStringLiteral("Système"));

    auto *close = new QPushButton(QStringLiteral("&Fermer"), this);
    close->setObjectName(QStringLiteral("PB_CLOSE"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);
    resize(560, 400);
}

void ShowAboutBox(const QString &module, const QString &label, const QString &comment, const QString &notice)
{
    AboutBoxTexts texts;
    texts.FAppName = label;
    texts.FNomModule = module;
    texts.FCommentaire = comment;
    texts.FNotice = notice;
    AboutDialog box(texts, QApplication::activeWindow());
    CenterOnScreen(&box);
    box.exec();
}
