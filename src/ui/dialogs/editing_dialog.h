#pragma once

#include "ui/dialogs/dialog_frame.h"

// The base of the dialogs that edit something: validate, delete, new and search buttons, a
// modified flag, the validation call-back and the questions before changes are saved or dropped.
class EditingDialog : public DialogFrame
{
    Q_OBJECT
public:
    EditingDialog(const QString &formName, const QString &caption, const QSize &clientSize, QWidget *parent = nullptr);

    void MarkModified();
    void SetModified(bool value);
    bool isModified() const { return m_modified; }
    bool ValidateChanges();
    bool CanDiscardChanges();
    void SetAskForCancel(bool value) { m_askForCancel = value; }
    void SetAskForConfirmation(bool value) { m_askForConfirmation = value; }
    void SetValidateOnF11(bool value) { m_validateOnF11 = value; }

    // The descendant's check; it receives `valid` set to true and clears it to refuse.
    std::function<void(bool &valid)> OnCheckValidity;

    QPushButton *validateButton() const { return m_validate; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *newButton() const { return m_new; }
    QPushButton *searchButton() const { return m_search; }

protected:
    bool formCloseQuery() override;

private:
    QPushButton *m_validate;
    QPushButton *m_delete;
    QPushButton *m_new;
    QPushButton *m_search;
    bool m_modified = false;
    bool m_askForConfirmation = true;
    bool m_askForCancel = true;
    bool m_validateOnF11 = true;
};
