#pragma once

// The calculator: a ten-position display in lime on a dark background with a sign
// panel, the digit and operation keys, and the keyboard. Pressing "=" twice confirms the value.

#include <QDialog>
#include <QMap>
#include <QString>

class QLabel;
class QPushButton;

class CalculatorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CalculatorDialog(const QString &caption, QWidget *parent = nullptr);

    // Shows `value` ("12,5" or "12.5") as the current entry.
    void SetValue(const QString &value);
    // The displayed value as text with "," ("0" under the error display).
    QString Value() const;
    // What the display and the sign panel show.
    QString DisplayText() const;
    QString SignText() const;
    bool HasError() const { return m_error; }

    // Presses a key as its button does: "0".."9", ",", "+/-", "+", "-", "*", "/", "=", "sqrt",
    // "%", "1/x", "CE", "C", "back".
    void Press(const QString &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void digit(QChar d);
    void operation(QChar op);
    void equals();
    void clearEntry();
    void clearAll();
    void backspace();
    long double displayed() const;
    // Rounds to 4 decimals and shows it, or the error display when it does not fit.
    void showNumber(long double value);
    void showError();
    void refresh();
    void pressButton(const QString &key);
    void copyValue();

    // The entry and the pending operation.
    bool Efface = false;
    bool Calcul = false;
    QString Signe;
    QString Nombre = QStringLiteral("0");
    QString Decimales;
    bool Decimal = false;
    long double Valeur = 0;
    QChar Operation = QLatin1Char(' ');
    bool bReturn = false;
    bool m_error = false;

    QMap<QString, QPushButton *> Keys;
    QLabel *m_display;
    QLabel *m_sign;
};

// Opens the calculator with `value`; 0 when the user confirmed (value written back), 1 when it was
// closed, or when a calculator is already open (that one is brought to the front).
int ShowCalculator(const QString &caption, QString &value);
// ShowCalculator on a number; true when confirmed.
bool ShowCalculatorValue(double &value);
