#!/usr/bin/python3
"""Every command reached and pressed through the accessibility bus, as a screen reader does it,
on the real program: the "Importer" menu, a document's context menu (with a sub-menu), the list
of open documents, the menu of "Numériser...", the names of the assemble dialog's picture
buttons, a page button of the options dialog and, last, "Quitter" in the application menu, which
ends the program."""

import argparse
import os
import sys
import time

from atspi_driver import (Atspi, Session, action_names, dialog_with, do_action, find_all, find_one, has_state, matches,
                          popup_with, press, wait_for, windows, write_bmp)


def no_popup(app):
    return not [w for w in windows(app) if w.get_role_name() == 'popup menu'
                and has_state(w, Atspi.StateType.SHOWING)]


def close_dialog(app, dialog, button):
    press(find_one(dialog, role='push button', name=button))
    wait_for('la fermeture de « %s »' % dialog.get_name(), lambda: dialog_with(app, button) is None, 30)


def check_import_menu(app):
    importer = find_one(app, role='push button', name='Importer')
    assert importer is not None, 'pas de bouton « Importer »'
    press(importer)
    menu = wait_for('le menu « Importer »', lambda: popup_with(app, 'Image...'), 30)
    assert find_one(menu, role='menu item', name='Page d\'un fichier PDF...') is not None
    press(find_one(menu, role='menu item', name='Image...'))
    # The file chooser opens; the menu has gone before it.
    chooser = wait_for('le choix de l\'image', lambda: dialog_with(app, 'Annuler'), 30)
    assert no_popup(app), 'le menu « Importer » est resté ouvert'
    close_dialog(app, chooser, 'Annuler')
    print('ok: « Importer » > « Image... » ouvre le choix du fichier')


def context_menu(app, document):
    view = find_one(document, role='image', name='Image du document')
    assert view is not None, 'pas de vue « Image du document » dans %s' % document.get_name()
    do_action(view, ['ShowMenu', 'Show Menu'])
    return wait_for('le menu contextuel du document', lambda: popup_with(app, 'Rotation'), 30)


def item_under(menu, path):
    node = menu
    for name in path:
        node = find_one(node, role='menu item', name=name)
        assert node is not None, 'pas d\'élément « %s » dans le menu' % ' > '.join(path)
    return node


def check_context_menu(app, document):
    menu = context_menu(app, document)
    undo = item_under(menu, ['Annuler'])
    assert not has_state(undo, Atspi.StateType.ENABLED), '« Annuler » actif avant toute modification'
    # An item of a sub-menu, reached through the item that opens it.
    press(item_under(menu, ['Rotation', '90° droite']))
    wait_for('la fermeture du menu contextuel', lambda: no_popup(app), 30)
    # The page was turned: the next opening offers to undo it.
    menu = wait_for('l\'annulation possible', lambda: has_state(
        item_under(context_menu(app, document), ['Annuler']), Atspi.StateType.ENABLED) and popup_with(app, 'Rotation'),
        60)
    press(item_under(menu, ['Annuler']))
    wait_for('la fermeture du menu contextuel', lambda: no_popup(app), 30)
    # A command that opens a dialog.
    press(item_under(context_menu(app, document), ['Redimensionner...']))
    resize = wait_for('la fiche de redimensionnement', lambda: dialog_with(app, 'Valider'), 30)
    assert no_popup(app), 'le menu contextuel est resté ouvert'
    close_dialog(app, resize, 'Fermer')
    print('ok: menu contextuel : « Rotation > 90° droite », « Annuler », « Redimensionner... »')


def check_every_button_named(app):
    # A button a screen reader can press says what it does.
    unnamed = [b for b in find_all(app, role='push button') if action_names(b) and not b.get_name()]
    assert not unnamed, '%d bouton(s) sans nom dans la fenêtre principale' % len(unnamed)
    print('ok: chaque bouton de la fenêtre principale et des documents a un nom')


def check_tab_list(app, documents):
    arrow = find_one(app, role='push button', name='Liste des documents ouverts')
    assert arrow is not None, 'pas de bouton « Liste des documents ouverts »'
    names = [d.get_name() for d in documents]

    def open_list():
        press(arrow)
        return wait_for('la liste des documents ouverts', lambda: popup_with(app, names[0]), 30)

    menu = open_list()
    for name in names:
        assert find_one(menu, role='menu item', name=name) is not None, 'pas de « %s » dans la liste' % name
    # The document that is not in front is brought there by its item.
    other = [name for name in names if not has_state(find_one(menu, role='menu item', name=name),
                                                     Atspi.StateType.CHECKED)]
    assert len(other) == len(names) - 1, 'la liste coche %d document(s) au premier plan' % (len(names) - len(other))
    press(find_one(menu, role='menu item', name=other[0]))
    wait_for('la fermeture de la liste', lambda: no_popup(app), 30)
    menu = open_list()
    assert has_state(find_one(menu, role='menu item', name=other[0]), Atspi.StateType.CHECKED), \
        '« %s » n\'est pas passé au premier plan' % other[0]
    press(find_one(menu, role='menu item', name=other[0]))
    wait_for('la fermeture de la liste', lambda: no_popup(app), 30)
    print('ok: « Liste des documents ouverts » nomme les documents et en met un au premier plan')


def check_scan_menu(app):
    # The "Numériser..." button of the ribbon starts a scan; its arrow opens the scan menu.
    scan = [b for b in find_all(app, role='push button', name='Numériser...') if 'ShowMenu' in
            [n.replace(' ', '') for n in action_names(b)]]
    assert scan, 'pas de menu sur le bouton « Numériser... »'
    do_action(scan[0], ['ShowMenu', 'Show Menu'])
    menu = wait_for('le menu « Numériser... »', lambda: popup_with(app, 'Numériser 1 page'), 30)
    assert find_one(menu, role='menu item', name='Numériser en bloc vers PDF') is not None
    # Closed as a user does, with Escape.
    Atspi.generate_keyboard_event(0xff1b, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
    wait_for('la fermeture du menu « Numériser... »', lambda: no_popup(app), 30)
    print('ok: le menu de « Numériser... » liste « Numériser 1 page » et « Numériser en bloc vers PDF »')


def check_assemble_buttons(app):
    press(find_one(app, role='push button', name='Assembler...'))
    dialog = wait_for('la fiche d\'assemblage', lambda: dialog_with(app, 'Valider'), 30)
    wanted = ['Sélectionner / dé-sélectionner tous les documents', 'Inverser l\'ordre des documents',
              'Assembler le document sélectionné avant', 'Assembler le document sélectionné après',
              'Afficher le document sélectionné au premier plan']
    for name in wanted:
        assert find_one(dialog, role='push button', name=name) is not None, 'pas de bouton « %s »' % name
    unnamed = [b for b in find_all(dialog, role='push button') if not b.get_name()]
    assert not unnamed, '%d bouton(s) sans nom dans la fiche d\'assemblage' % len(unnamed)
    # Pressed by its name: every document gets checked.
    press(find_one(dialog, role='push button', name=wanted[0]))
    wait_for('les documents cochés', lambda: all(
        has_state(item, Atspi.StateType.CHECKED) for item in find_all(dialog, role='list item')), 30)
    close_dialog(app, dialog, 'Fermer')
    print('ok: les %d boutons de la fiche d\'assemblage ont un nom' % len(wanted))


def page_button(dialog, name):
    # A button that stays pressed while its page shows: a check box to the bridge.
    for role in ('check box', 'toggle button', 'push button'):
        button = find_one(dialog, role=role, name=name)
        if button is not None:
            return button
    return None


def check_options_pages(app):
    # "Options..." is on the ribbon's "Outils" page; its button is there all the same.
    press(find_one(app, role='push button', name='Options...'))
    dialog = wait_for('les options', lambda: [w for w in windows(app) if matches(w, role='dialog')
                                               and page_button(w, 'Numérisation')], 30)[-1]
    for page, title in (('Numérisation', 'Numérisation'), ('Télécopies', 'Télécopies'), ('Modules', 'Modules'),
                        ('Options générales', 'Options générales')):
        button = page_button(dialog, page)
        do_action(button, ['Toggle', 'Press', 'Click'])
        wait_for('la page « %s »' % page, lambda: has_state(button, Atspi.StateType.CHECKED) and [
            label for label in find_all(dialog, role='label', name=title) if has_state(label, Atspi.StateType.SHOWING)
        ], 30)
    close_dialog(app, dialog, 'Fermer')
    print('ok: les boutons de page des options changent de page')


def check_quit(session):
    app = session.app
    press(find_one(app, role='push button', name='Menu'))
    menu = wait_for('le menu de l\'application', lambda: popup_with(app, 'Quitter'), 30)
    assert menu.get_name() == 'Menu', menu.get_name()
    assert find_one(menu, role='menu item', name='Options') is not None
    press(find_one(menu, role='menu item', name='Quitter'))
    end = time.monotonic() + 60
    while session.program.poll() is None and time.monotonic() < end:
        time.sleep(0.1)
    if session.program.poll() is None:
        for window in windows(app):
            print('fenêtre ouverte :', window.get_role_name(), window.get_name())
        raise RuntimeError('le programme ne s\'est pas arrêté après « Quitter »')
    assert session.program.returncode == 0, 'code de sortie %d' % session.program.returncode
    print('ok: « Menu » > « Quitter » arrête le programme')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    args = parser.parse_args()

    session = Session(args.program, prefix='vl-accessibility-')
    pages = []
    for i, pixel in enumerate(((40, 40, 200), (200, 40, 40))):
        pages.append(os.path.join(session.work, 'page%d.bmp' % (i + 1)))
        write_bmp(pages[-1], 320, 200, pixel)
    session.files = pages
    with session:
        app = session.app
        documents = wait_for('les documents ouverts', lambda: (lambda found: found if len(found) == len(pages) else None)(
            [f for f in find_all(app, role='frame') if f.get_name().endswith('.bmp')]), 120)
        check_import_menu(app)
        check_context_menu(app, documents[0])
        check_every_button_named(app)
        check_tab_list(app, documents)
        check_scan_menu(app)
        check_assemble_buttons(app)
        check_options_pages(app)
        check_quit(session)
    print('PASS: menus, names and page buttons reached through the accessibility bus')
    return 0


if __name__ == '__main__':
    sys.exit(main())
