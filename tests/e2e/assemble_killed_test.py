#!/usr/bin/python3
"""Kills the real program (SIGKILL) while it assembles open documents over an existing PDF and
checks that the PDF is still the one that was there, byte for byte.

The program runs on a private X server and the session bus of the caller (dbus-run-session in
the test command); the test drives it through the accessibility bus, as a screen reader would:
"Assembler...", all documents checked, "Valider", "Oui", the file name, "Enregistrer"."""

import argparse
import os
import signal
import struct
import sys
import time

from atspi_driver import Atspi, GLib, Session, dialog_with, find_all, press, wait_for


def write_noise_bmp(path, width, height):
    # Noise does not compress: each page keeps the writer busy for a while.
    row = (width * 3 + 3) & ~3
    size = row * height
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 54 + size, 0, 0, 54))
        f.write(struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, size, 11811, 11811, 0, 0))
        f.write(os.urandom(size))


def writing_in(pid, folder):
    """The files that process `pid` holds open for writing in `folder`, with their sizes: a named
    temporary file, or one without a name yet (Linux's O_TMPFILE shows as "folder/#inode (deleted)")."""
    found = []
    fd_dir = '/proc/%d/fd' % pid
    try:
        fds = os.listdir(fd_dir)
    except OSError:
        return found
    for fd in fds:
        try:
            path = os.readlink(os.path.join(fd_dir, fd))
            with open('/proc/%d/fdinfo/%s' % (pid, fd)) as info:
                flags = int(info.read().split('flags:')[1].split()[0], 8)
        except (OSError, IndexError, ValueError):
            continue
        if os.path.dirname(path) == folder and flags & (os.O_WRONLY | os.O_RDWR):
            try:
                found.append((path, os.stat(os.path.join(fd_dir, fd)).st_size))
            except OSError:
                continue
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--pages', type=int, default=6)
    args = parser.parse_args()

    # Generous deadlines: on a machine shared with other builds (or under the sanitizers)
    # opening six full pages takes minutes, not seconds.
    session = Session(args.program, prefix='vl-assemble-kill-', start_timeout=300)
    work = session.work
    for i in range(args.pages):
        page = os.path.join(work, 'page%d.bmp' % (i + 1))
        write_noise_bmp(page, 2480, 3508)
        session.files.append(page)
    target = os.path.join(work, 'existant.pdf')
    original = b'%PDF-1.4\n% the file the user had before\n' + os.urandom(4096) + b'\n%%EOF\n'
    with open(target, 'wb') as f:
        f.write(original)

    with session:
        app = session.app
        program = session.program
        wait_for('les documents ouverts', lambda: len([f for f in find_all(app, role='frame')
                                                      if f.get_name().endswith('.bmp')]) == args.pages, 300)
        press(find_all(app, role='push button', name='Assembler...')[0])
        assemble = wait_for('la fiche d\'assemblage', lambda: dialog_with(app, 'Valider'), 120)
        press(find_all(assemble, role='push button', desc='Sélectionner / dé-sélectionner tous les documents')[0])
        wait_for('les documents cochés', lambda: all(
            item.get_state_set().contains(Atspi.StateType.CHECKED)
            for item in find_all(assemble, role='list item')), 60)
        press(find_all(assemble, role='push button', name='Valider')[0])
        question = wait_for('la confirmation', lambda: dialog_with(app, 'Oui'), 120)
        press(find_all(question, role='push button', name='Oui')[0])
        chooser = wait_for('le choix du fichier', lambda: dialog_with(app, 'Enregistrer'), 120)
        name_field = find_all(chooser, role='text', name='Nom de fichier :')[0]
        Atspi.EditableText.set_text_contents(name_field, target)
        press(find_all(chooser, role='push button', name='Enregistrer')[0])
        # The file exists: the program may ask whether to replace it.
        end = time.monotonic() + 120
        while time.monotonic() < end and not writing_in(program.pid, work):
            try:
                replace = dialog_with(app, 'Oui')
                buttons = find_all(replace, role='push button', name='Oui') if replace is not None else []
            except GLib.Error:  # the window closed while being read
                buttons = []
            if buttons and not buttons[0].get_state_set().contains(Atspi.StateType.PRESSED):
                # Pressed again before it releases, a button never clicks: once is enough.
                press(buttons[0])
            time.sleep(0.01)
        if not writing_in(program.pid, work):
            for i in range(app.get_child_count()):
                window = app.get_child_at_index(i)
                print('fenêtre ouverte :', window.get_role_name(), window.get_name())
            raise RuntimeError('l\'écriture du PDF n\'a pas commencé')
        # Let the writer put some pages into its file, then kill the program in the middle.
        writing = wait_for('les premières pages écrites', lambda: [
            (path, size) for path, size in writing_in(program.pid, work) if size > 0], 120)
        assert program.poll() is None, 'le programme s\'est arrêté avant la fin de l\'assemblage'
        program.send_signal(signal.SIGKILL)
        program.wait(10)
        with open(target, 'rb') as f:
            after = f.read()
        if after != original:
            raise RuntimeError('le PDF existant a été modifié (%d octets au lieu de %d)' % (len(after), len(original)))
        print('PASS: killed while writing %s; %s untouched (%d bytes)'
              % (writing, os.path.basename(target), len(after)))
        return 0


if __name__ == '__main__':
    sys.exit(main())
