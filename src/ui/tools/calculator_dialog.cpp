#include "ui/tools/calculator_dialog.h"

#include "ui/tools/tool_window.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Limits the digits of an entry and of a result, sign and decimal separator not counted. It is
// also the length of the row of slashes shown for an error.
constexpr int kPositions = 10;
const QString kErrorSign = QStringLiteral("\u2639"); // frowning face
const QChar kSlash = QChar(0x2215);

QPointer<CalculatorDialog> &openCalculator()
{
    static QPointer<CalculatorDialog> calculator;
    return calculator;
}

} // namespace

CalculatorDialog::CalculatorDialog(const QString &caption, QWidget *parent)
    : QDialog(parent)
    , m_display(new QLabel(this))
    , m_sign(new QLabel(this))
{
    setObjectName(QStringLiteral("XXSEDCLC"));
    setWindowTitle(caption);
    SetToolFont(this);

    const QString panel = QStringLiteral("background: #202020; color: lime; font-family: 'DejaVu Sans Mono', "
                                         "monospace; font-size: 22px; font-weight: bold; padding: 4px;");
    m_sign->setObjectName(QStringLiteral("TE_SIGN"));
    m_sign->setStyleSheet(panel);
    m_sign->setFixedWidth(34);
    m_sign->setAlignment(Qt::AlignCenter);
    m_display->setObjectName(QStringLiteral("OBJ_DISPLAY"));
    m_display->setStyleSheet(panel);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setMinimumWidth(200);
    auto *top = new QHBoxLayout;
    top->setSpacing(2);
    top->addWidget(m_sign);
    top->addWidget(m_display, 1);

    struct KeyDef {
        const char *key;
        const char *label;
        const char *name;
        int row, col;
    };
    static const KeyDef defs[] = {
        { "back", "\u2190", "PB_BACK", 0, 0 },
        { "CE", "CE", "PB_CE", 0, 1 },
        { "C", "C", "PB_C", 0, 2 },
        { "sqrt", "\u221a", "PB_SQRT", 0, 3 },
        { "%", "%", "PB_PERCENT", 0, 4 },
        { "7", "7", "PB_7", 1, 0 },
        { "8", "8", "PB_8", 1, 1 },
        { "9", "9", "PB_9", 1, 2 },
        { "/", "/", "PB_DIV", 1, 3 },
        { "1/x", "1/x", "PB_INV", 1, 4 },
        { "4", "4", "PB_4", 2, 0 },
        { "5", "5", "PB_5", 2, 1 },
        { "6", "6", "PB_6", 2, 2 },
        { "*", "*", "PB_MUL", 2, 3 },
        { "+/-", "+/-", "PB_SIGN", 2, 4 },
        { "1", "1", "PB_1", 3, 0 },
        { "2", "2", "PB_2", 3, 1 },
        { "3", "3", "PB_3", 3, 2 },
        { "-", "-", "PB_MINUS", 3, 3 },
        { "=", "=", "PB_EQUAL", 3, 4 },
        { "0", "0", "PB_0", 4, 0 },
        { ",", ",", "PB_COMMA", 4, 2 },
        { "+", "+", "PB_PLUS", 4, 3 },
    };
    auto *grid = new QGridLayout;
    grid->setSpacing(3);
    for (const KeyDef &d : defs) {
        auto *button = new QPushButton(QString::fromUtf8(d.label), this);
        button->setObjectName(QString::fromLatin1(d.name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(40, 30);
        const QString key = QString::fromLatin1(d.key);
        connect(button, &QPushButton::clicked, this, [this, key] { Press(key); });
        Keys.insert(key, button);
        const int span = (key == QLatin1String("0")) ? 2 : 1;
        const int rowSpan = (key == QLatin1String("=")) ? 2 : 1;
        if (rowSpan > 1)
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        grid->addWidget(button, d.row, d.col, rowSpan, span);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top);
    layout->addLayout(grid);
    setFixedSize(sizeHint());
    refresh();
}

void CalculatorDialog::SetValue(const QString &value)
{
    bool ok = false;
    const double v = QString(value).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    clearAll();
    if (ok)
        showNumber(v);
    else
        refresh();
    Efface = true;
}

QString CalculatorDialog::Value() const
{
    if (m_error)
        return QStringLiteral("0");
    QString text = Signe + Nombre;
    if (!Decimales.isEmpty())
        text += QLatin1Char(',') + Decimales;
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString CalculatorDialog::DisplayText() const
{
    return m_display->text();
}

QString CalculatorDialog::SignText() const
{
    return m_sign->text();
}

long double CalculatorDialog::displayed() const
{
    if (m_error)
        return 0;
    const QString text = Signe + Nombre + QLatin1Char('.') + (Decimales.isEmpty() ? QStringLiteral("0") : Decimales);
    return std::strtold(text.toLatin1().constData(), nullptr);
}

void CalculatorDialog::refresh()
{
    if (m_error)
        return;
    QString text = Nombre;
    if (Decimal || !Decimales.isEmpty())
        text += QLatin1Char(',') + Decimales;
    m_display->setText(text);
    m_sign->setText(Signe);
}

void CalculatorDialog::showError()
{
    m_error = true;
    m_display->setText(QString(kPositions, kSlash));
    m_sign->setText(kErrorSign);
    Efface = true;
}

void CalculatorDialog::showNumber(long double value)
{
    const long double rounded = std::round(value * 10000.0L) / 10000.0L;
    if (!std::isfinite(double(rounded))) {
        showError();
        return;
    }
    QString text = QString::number(double(std::fabs(rounded)), 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    const int digits = int(text.size()) - (text.contains(QLatin1Char('.')) ? 1 : 0);
    if (digits > kPositions) {
        showError();
        return;
    }
    m_error = false;
    Signe = (rounded < 0 && text != QLatin1String("0")) ? QStringLiteral("-") : QString();
    Nombre = text.section(QLatin1Char('.'), 0, 0);
    Decimales = text.contains(QLatin1Char('.')) ? text.section(QLatin1Char('.'), 1) : QString();
    Decimal = false;
    refresh();
}

void CalculatorDialog::digit(QChar d)
{
    if (Efface || m_error) {
        m_error = false;
        clearEntry();
    }
    if (Nombre.size() + Decimales.size() >= kPositions)
        return;
    if (Decimal)
        Decimales += d;
    else if (Nombre == QLatin1String("0"))
        Nombre = d;
    else
        Nombre += d;
    refresh();
}

void CalculatorDialog::clearEntry()
{
    Signe.clear();
    Nombre = QStringLiteral("0");
    Decimales.clear();
    Decimal = false;
    Efface = false;
    m_error = false;
    refresh();
}

void CalculatorDialog::clearAll()
{
    clearEntry();
    Valeur = 0;
    Operation = QLatin1Char(' ');
    Calcul = false;
}

void CalculatorDialog::backspace()
{
    if (m_error)
        return;
    if (Decimal || !Decimales.isEmpty()) {
        if (!Decimales.isEmpty())
            Decimales.chop(1);
        if (Decimales.isEmpty())
            Decimal = false;
    } else if (Nombre.size() > 1) {
        Nombre.chop(1);
    } else {
        Nombre = QStringLiteral("0");
    }
    refresh();
}

void CalculatorDialog::operation(QChar op)
{
    if (Calcul && !Efface) {
        equals();
        bReturn = false;
        if (m_error)
            return;
    }
    Valeur = displayed();
    Operation = op;
    Calcul = true;
    Efface = true;
}

void CalculatorDialog::equals()
{
    const long double x = displayed();
    long double result = x;
    switch (Operation.unicode()) {
    case '+':
        result = Valeur + x;
        break;
    case '-':
        result = Valeur - x;
        break;
    case '*':
        result = Valeur * x;
        break;
    case '/':
        if (x == 0) {
            clearAll();
            showError();
            bReturn = true;
            return;
        }
        result = Valeur / x;
        break;
    default:
        break;
    }
    showNumber(result);
    // "C" without touching the display: the result stays as the entry.
    Valeur = 0;
    Operation = QLatin1Char(' ');
    Calcul = false;
    Efface = true;
    bReturn = true;
}

void CalculatorDialog::Press(const QString &key)
{
    const bool wasReturn = bReturn;
    bReturn = false;
    if (key.size() == 1 && key.at(0).isDigit()) {
        digit(key.at(0));
    } else if (key == QLatin1String(",")) {
        if (Efface || m_error)
            clearEntry();
        Decimal = true;
        refresh();
    } else if (key == QLatin1String("+/-")) {
        if (!m_error) {
            Signe = Signe.isEmpty() ? QStringLiteral("-") : QString();
            refresh();
        }
    } else if (key == QLatin1String("+") || key == QLatin1String("-") || key == QLatin1String("*")
        || key == QLatin1String("/")) {
        operation(key.at(0));
    } else if (key == QLatin1String("=")) {
        if (wasReturn) {
            accept();
            return;
        }
        equals();
    } else if (key == QLatin1String("sqrt")) {
        const long double x = displayed();
        if (x < 0)
            showError();
        else
            showNumber(std::sqrt(x));
        Efface = true;
    } else if (key == QLatin1String("1/x")) {
        const long double x = displayed();
        if (x == 0)
            showError();
        else
            showNumber(1.0L / x);
        Efface = true;
    } else if (key == QLatin1String("%")) {
        showNumber(displayed() * Valeur / 100.0L);
        Efface = true;
    } else if (key == QLatin1String("CE")) {
        clearEntry();
    } else if (key == QLatin1String("C")) {
        clearAll();
    } else if (key == QLatin1String("back")) {
        backspace();
    }
}

void CalculatorDialog::pressButton(const QString &key)
{
    QPushButton *button = Keys.value(key);
    if (button) {
        button->setDown(true);
        QPointer<QPushButton> guard(button);
        QTimer::singleShot(50, button, [guard] {
            if (guard)
                guard->setDown(false);
        });
    }
    Press(key);
}

void CalculatorDialog::copyValue()
{
    QApplication::clipboard()->setText(Value());
}

void CalculatorDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copyValue();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressButton(QStringLiteral("="));
        return;
    case Qt::Key_Escape:
        pressButton(QStringLiteral("C"));
        return;
    case Qt::Key_Delete:
        pressButton(QStringLiteral("CE"));
        return;
    case Qt::Key_Backspace:
        pressButton(QStringLiteral("back"));
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() == 1) {
        const QChar c = text.at(0);
        if (c.isDigit() || QStringLiteral("*+-/").contains(c)) {
            pressButton(QString(c));
            return;
        }
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            pressButton(QStringLiteral(","));
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void CalculatorDialog::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copier"), this, &CalculatorDialog::copyValue)->setShortcut(QKeySequence::Copy);
    QAction *paste = menu.addAction(QStringLiteral("Coller"));
    paste->setShortcut(QKeySequence::Paste);
    paste->setEnabled(false);
    menu.exec(event->globalPos());
}

int ShowCalculator(const QString &caption, QString &value)
{
    QPointer<CalculatorDialog> &open = openCalculator();
    if (open) {
        open->raise();
        open->activateWindow();
        return 1;
    }
    CalculatorDialog calculator(caption, QApplication::activeWindow());
    open = &calculator;
    calculator.SetValue(value);
    CenterOnScreen(&calculator);
    const int answer = calculator.exec();
    open = nullptr;
    if (answer != QDialog::Accepted)
        return 1;
    value = calculator.Value();
    return 0;
}

bool ShowCalculatorValue(double &value)
{
    // Converts to the comma notation of the display and back again; the value is changed only when
    // the calculator was accepted.
    QString text = QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    if (ShowCalculator(QStringLiteral("Calculatrice"), text) != 0)
        return false;
    value = text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    return true;
}
