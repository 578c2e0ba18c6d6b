/*
 * Adds the editing commands to the dialog frame and guards changes with one modified flag. Edits
 * set the flag through MarkModified(), ValidateChanges() decides whether they may be stored, and
 * closing passes through CanDiscardChanges(). Storing is left to the caller, who then clears the
 * flag with SetModified(false).
 */
#include "ui/dialogs/editing_dialog.h"

#include "ui/common/message_dialogs.h"

#include <QPushButton>

EditingDialog::EditingDialog(const QString &formName, const QString &caption, const QSize &clientSize, QWidget *parent)
    : DialogFrame(formName, caption, clientSize, parent)
{
    m_validate = addBarButton(QStringLiteral("PB_VALIDER"), QStringLiteral("&Valider"),
        QStringLiteral("Enregistrer les modifications effectuées"));
    m_delete = addBarButton(QStringLiteral("PB_SUPPRIMER"), QStringLiteral("&Supprimer"),
        QStringLiteral("Supprimer le paramètre sélectionné"));
    m_new = addBarButton(
        QStringLiteral("PB_NOUVEAU"), QStringLiteral("&Nouveau..."), QStringLiteral("Ajouter un nouveau paramètre"));
    m_search = addBarButton(
        QStringLiteral("PB_SEARCH"), QStringLiteral("&Rechercher"), QStringLiteral("Passer en mode recherche"));
    // Placed from right to left, since each position is computed from the neighbour placed just
    // before.
    PlaceButtonLeftOf(m_validate, closeButton());
    PlaceButtonLeftOf(m_delete, m_validate);
    PlaceButtonLeftOf(m_new, m_delete);
    PlaceButtonLeftOf(m_search, m_new);

    addShortcut(QKeySequence(Qt::Key_F11), [this] {
        if (m_validateOnF11)
            ClickButton(m_validate);
    });
    // Unlike plain F11, this shortcut ignores m_validateOnF11.
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11), [this] { ClickButton(m_validate); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert), [this] { ClickButton(m_new); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), [this] { ClickButton(m_delete); });
}

void EditingDialog::MarkModified()
{
    // Filling the fields before the dialog is shown does not count as an edit.
    if (!isVisible())
        return;
    HideMessage();
    m_modified = true;
}

void EditingDialog::SetModified(bool value)
{
    HideMessage();
    m_modified = value;
}

// True means only that the caller may store the changes: the flag stays set, and closing would
// still ask about them. Without changes, a check or the user's consent the result is false.
bool EditingDialog::ValidateChanges()
{
    HideMessage();
    if (!m_modified) {
        ShowControlMessage(m_validate,
            QStringLiteral("Aucune modification à valider n'a été trouvée.\nSi vous pensez avoir "
                           "effectué des modifications, elles sont probablement déjà enregistrées."),
            1, QStringLiteral("Vous pouvez fermer la fiche !"));
        return false;
    }
    if (!OnCheckValidity) {
        ShowTaskMessage(tmkError, QStringLiteral("Traitement interrompu !"),
            QStringLiteral("Échec de l'appel du contrôle de validité de la fiche."));
        return false;
    }
    // Starts as true, so a check that never writes to it accepts.
    bool valid = true;
    OnCheckValidity(valid);
    if (!valid)
        return false;
    if (m_askForConfirmation)
        return AskYesNo(QStringLiteral("Confirmer la validation ?"),
                   QStringLiteral("Voulez-vous enregistrer vos modifications ?"), QString(), true)
            == xxIdYes;
    return true;
}

bool EditingDialog::CanDiscardChanges()
{
    HideMessage();
    if (m_modified && m_askForCancel
        && AskYesNo(QStringLiteral("Annuler les modifications ?"),
               QStringLiteral("Voulez-vous vraiment annuler les modifications ?"), QString(), true)
            != xxIdYes)
        return false;
    // Cleared so that the next query does not ask again; a refusal above leaves the flag set.
    m_modified = false;
    return true;
}

// Runs for accept() as well, so a flag still set after saving brings up the cancel question.
bool EditingDialog::formCloseQuery()
{
    HideMessage();
    return CanDiscardChanges();
}
