#!/usr/bin/python3
"""Kills the real program (SIGKILL) while it assembles open documents over an existing PDF and
checks that the PDF is still the one that was there, byte for byte.

The program runs on a private X server and the session bus of the caller (dbus-run-session in
the test command); the test drives it through the accessibility bus, as a screen reader would:
"Assembler...", all documents checked, "Valider", "Oui", the file name, "Enregistrer"."""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402


def write_noise_bmp(path, width, height):
    # Noise does not compress: each page keeps the writer busy for a while.
    row = (width * 3 + 3) & ~3
    size = row * height
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 54 + size, 0, 0, 54))
        f.write(struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, size, 11811, 11811, 0, 0))
        f.write(os.urandom(size))


def walk(node, depth=0):
    yield node
    if depth > 30:
        return
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find_all(root, role=None, name=None, desc=None):
    found = []
    for node in walk(root):
        try:
            if role is not None and node.get_role_name() != role:
                continue
            if name is not None and node.get_name() != name:
                continue
            if desc is not None and node.get_description() != desc:
                continue
        except GLib.Error:
            continue
        found.append(node)
    return found


def wait_for(what, probe, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            result = probe()
        except GLib.Error:
            result = None
        if result:
            return result
        time.sleep(0.1)
    raise RuntimeError('délai dépassé : ' + what)


def press(node):
    # A button that opens a modal window answers only once that window closes: do not wait.
    Atspi.set_timeout(1500, 15000)
    try:
        Atspi.Action.do_action(node, 0)
    except GLib.Error:
        pass
    Atspi.set_timeout(25000, 15000)


def program_node():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        node = desktop.get_child_at_index(i)
        if node is not None and node.get_name() == 'Vellumio':
            return node
    return None


def dialog_with(app, button):
    # The program's windows are the children of its node; message boxes are alerts. The newest
    # comes last.
    for i in reversed(range(app.get_child_count())):
        window = app.get_child_at_index(i)
        if window is None or window.get_role_name() not in ('dialog', 'alert'):
            continue
        if find_all(window, role='push button', name=button):
            return window
    return None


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

    work = tempfile.mkdtemp(prefix='vl-assemble-kill-')
    bus = program = xserver = None
    try:
        home = os.path.join(work, 'home')
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
                   XDG_DATA_HOME=os.path.join(home, '.local/share'),
                   XDG_CACHE_HOME=os.path.join(home, '.cache'),
                   XDG_RUNTIME_DIR=os.path.join(work, 'run'), QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')
        os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700)
        pages = []
        for i in range(args.pages):
            page = os.path.join(work, 'page%d.bmp' % (i + 1))
            write_noise_bmp(page, 2480, 3508)
            pages.append(page)
        target = os.path.join(work, 'existant.pdf')
        original = b'%PDF-1.4\n% the file the user had before\n' + os.urandom(4096) + b'\n%%EOF\n'
        with open(target, 'wb') as f:
            f.write(original)

        # A private X server on a display it picks itself (-displayfd), so that parallel tests
        # never share one.
        read_end, write_end = os.pipe()
        xserver = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1280x1024x24',
                                    '-nolisten', 'tcp'], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            env['DISPLAY'] = ':' + displayfd.readline().strip()
        # The accessibility bus must run before the program starts for the program to join it.
        bus = subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'], env=env)
        wait_for('le bus d\'accessibilité', lambda: subprocess.run(
            ['dbus-send', '--session', '--dest=org.a11y.Bus', '--print-reply', '/org/a11y/bus',
             'org.a11y.Bus.GetAddress'], env=env, capture_output=True).returncode == 0, 60)
        wait_for('le registre d\'accessibilité', lambda: Atspi.get_desktop(0) is not None, 60)
        # A program that is still opening its pages answers late: each call may wait that long
        # (a call that fails is tried again until its step's deadline).
        Atspi.set_timeout(25000, 15000)
        # Its error output stays visible (a sanitizer's report among it).
        program = subprocess.Popen([args.program] + pages, env=env, stdout=subprocess.DEVNULL)

        # Generous deadlines: on a machine shared with other builds (or under the sanitizers)
        # opening six full pages takes minutes, not seconds.
        app = wait_for('le programme sur le bus d\'accessibilité', program_node, 300)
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
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait(10)
        for server in (bus, xserver):
            if server is not None:
                server.terminate()
                server.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
