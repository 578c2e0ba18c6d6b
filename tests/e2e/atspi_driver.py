"""Drives the real program through the accessibility bus, as a screen reader does.

`Session` starts a private X server (on a display it picks itself, so that parallel tests never
share one), the accessibility bus on the caller's session bus (the test command runs under
dbus-run-session) and the program with a private home; the helpers find accessible objects by
role and name and wait by polling with a deadline."""

import os
import shutil
import struct
import subprocess
import tempfile
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402


def write_bmp(path, width, height, pixel=None):
    """A 24-bit BMP: noise when `pixel` is None, else one (b, g, r) colour."""
    row = (width * 3 + 3) & ~3
    size = row * height
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 54 + size, 0, 0, 54))
        f.write(struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, size, 11811, 11811, 0, 0))
        if pixel is None:
            f.write(os.urandom(size))
        else:
            line = bytes(pixel) * width + b'\0' * (row - width * 3)
            f.write(line * height)


def walk(node, depth=0):
    yield node
    if depth > 30:
        return
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def matches(node, role=None, name=None, desc=None):
    try:
        return ((role is None or node.get_role_name() == role) and (name is None or node.get_name() == name)
                and (desc is None or node.get_description() == desc))
    except GLib.Error:
        return False


def find_all(root, role=None, name=None, desc=None):
    return [node for node in walk(root) if matches(node, role, name, desc)]


def find_one(root, role=None, name=None, desc=None):
    found = find_all(root, role, name, desc)
    return found[0] if found else None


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


def has_state(node, state):
    try:
        return node.get_state_set().contains(state)
    except GLib.Error:
        return False


def action_names(node):
    try:
        return [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]
    except GLib.Error:
        return []


def do_action(node, wanted):
    """Runs the action whose name is one of `wanted` (compared without case, spaces or dashes)
    and returns its name. A command that opens a modal window answers only once that window
    closes: the call does not wait for the answer."""
    def key(name):
        return name.lower().replace(' ', '').replace('-', '').replace('_', '')
    names = action_names(node)
    for index, name in enumerate(names):
        if key(name) in [key(w) for w in wanted]:
            Atspi.set_timeout(1500, 15000)
            try:
                Atspi.Action.do_action(node, index)
            except GLib.Error:
                pass
            Atspi.set_timeout(25000, 15000)
            return name
    raise RuntimeError('aucune action %s sur « %s » (actions : %s)' % (wanted, node.get_name(), names))


def press(node):
    """The first action of a button or a menu item: what a click does."""
    Atspi.set_timeout(1500, 15000)
    try:
        Atspi.Action.do_action(node, 0)
    except GLib.Error:
        pass
    Atspi.set_timeout(25000, 15000)


def wait_for_program(program, timeout):
    """The accessible node of `program` once it is on the bus; a program that ends before fails
    at once, with its exit code (a sanitizer's report is on its error output)."""
    def probe():
        if program.poll() is not None:
            raise RuntimeError('le programme s\'est arrêté au démarrage (code %d)' % program.returncode)
        return program_node()
    return wait_for('le programme sur le bus d\'accessibilité', probe, timeout)


def program_node(name='Vellumio'):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        node = desktop.get_child_at_index(i)
        if node is not None and node.get_name() == name:
            return node
    return None


def windows(app):
    """The program's windows as the accessibility tree lists them, the newest last."""
    found = []
    try:
        count = app.get_child_count()
    except GLib.Error:
        return found
    for i in range(count):
        try:
            window = app.get_child_at_index(i)
        except GLib.Error:
            continue
        if window is not None:
            found.append(window)
    return found


def dialog_with(app, button):
    # Message boxes are alerts.
    for window in reversed(windows(app)):
        if matches(window, role='dialog') or matches(window, role='alert'):
            if find_all(window, role='push button', name=button):
                return window
    return None


def popup_with(app, item):
    """The open pop-up menu, listed among the program's windows, that holds the item `item`."""
    for window in reversed(windows(app)):
        if matches(window, role='popup menu') and has_state(window, Atspi.StateType.SHOWING):
            if find_all(window, role='menu item', name=item):
                return window
    return None


class Session:
    """The program on a private display and accessibility bus, with a private home and
    `files` on its command line. Use as a context manager; `app` is its accessible node, `work`
    a private folder removed at the end."""

    def __init__(self, program, files=(), prefix='vl-atspi-', start_timeout=120):
        self.program_path = program
        self.files = list(files)
        self.start_timeout = start_timeout
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.xserver = self.bus = self.program = self.app = None
        home = os.path.join(self.work, 'home')
        os.makedirs(home)
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
                        XDG_DATA_HOME=os.path.join(home, '.local/share'),
                        XDG_CACHE_HOME=os.path.join(home, '.cache'),
                        XDG_RUNTIME_DIR=os.path.join(self.work, 'run'), QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')
        os.makedirs(self.env['XDG_RUNTIME_DIR'], mode=0o700)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        read_end, write_end = os.pipe()
        self.xserver = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1280x1024x24',
                                         '-nolisten', 'tcp'], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            self.env['DISPLAY'] = ':' + displayfd.readline().strip()
        # Services the bus starts for the program (a keyring) get the private home too.
        subprocess.run(['dbus-update-activation-environment', 'HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME',
                        'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR'], env=self.env, check=False, capture_output=True)
        # The accessibility bus must run before the program starts for the program to join it.
        self.bus = subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'], env=self.env)
        wait_for('le bus d\'accessibilité', lambda: subprocess.run(
            ['dbus-send', '--session', '--dest=org.a11y.Bus', '--print-reply', '/org/a11y/bus',
             'org.a11y.Bus.GetAddress'], env=self.env, capture_output=True).returncode == 0, 60)
        wait_for('le registre d\'accessibilité', lambda: Atspi.get_desktop(0) is not None, 60)
        # A program that is still opening its pages answers late: each call may wait that long
        # (a call that fails is tried again until its step's deadline).
        Atspi.set_timeout(25000, 15000)
        # Its error output stays visible (a sanitizer's report among it).
        self.program = subprocess.Popen([self.program_path] + self.files, env=self.env, stdout=subprocess.DEVNULL)
        self.app = wait_for_program(self.program, self.start_timeout)

    def stop(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait(10)
        for server in (self.bus, self.xserver):
            if server is not None:
                server.terminate()
                server.wait(10)
        shutil.rmtree(self.work, ignore_errors=True)
