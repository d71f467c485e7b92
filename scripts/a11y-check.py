"""Reads the running drill through AT-SPI, as a screen reader does.

Run by scripts/a11y-check.sh with Debian's /usr/bin/python3 (python3-pyatspi) as
  a11y-check.py PROGRAM FOLDER PIDFILE VERSION
Registers its listener for name changes, waits until the accessibility registry lists it,
and only then starts PROGRAM in FOLDER (which holds the card list kanjilst.txt), writing its
process id to PIDFILE: a program's accessibility bridge asks the registry once at its start
which events anyone listens to, so a listener registered while the program starts may never
be sent anything. VERSION is the program's version, which its window's title shows.
Answers the start-up message by its OK button's action; finds the three columns with their rows, the score,
the status line and the three deal buttons by accessible name and role; presses
"Get Next" through its action and sees the rows change; then selects the three rows of
one card by the rows' actions and hears the status line and the score change.
Exits non-zero with a message on the first failure.
"""

import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

WAIT_LIMIT = 60  # seconds: an upper bound for anything to appear, never a pause
MAIN_TITLE = "Quorlin - Vantoro " + sys.argv[4]
RESTING_STATUS = "Match the kanji to the associated phrases and score!"


def fail(message):
    print("a11y-check: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def note(message):
    print("a11y-check: " + message, flush=True)


def pump():
    """Delivers the events that have arrived from the accessibility bus."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, find):
    deadline = time.monotonic() + WAIT_LIMIT
    while time.monotonic() < deadline:
        pump()
        try:
            found = find()
        except GLib.Error:
            found = None  # an object that went away while it was read
        if found:
            return found
        time.sleep(0.1)
    fail("no %s within %d s" % (what, WAIT_LIMIT))


def registry_events():
    """The events the accessibility registry says someone listens to, as it names them."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType.new("(s)"),
                                Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    try:
        reply = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                              "org.a11y.atspi.Registry", "GetRegisteredEvents", None, None,
                              Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    finally:
        bus.close_sync(None)
    return [event for _, event in reply]


def fresh(accessible):
    """The object as it is now, not as the client library last cached it."""
    accessible.clear_cache()
    return accessible


def children(accessible):
    fresh(accessible)
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def descendants(accessible):
    for child in children(accessible):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name):
    for accessible in descendants(root):
        if accessible.getRole() == role and accessible.name == name:
            return accessible
    return None


def find_window(app, title, any_role=False):
    for window in children(app):
        if window is not None and window.name == title:
            if any_role or window.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME):
                return window
    return None


def act(accessible, action):
    actions = accessible.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) == action:
            actions.doAction(i)
            return
    fail("%r has no %s action" % (accessible.name, action))


def press(button):
    act(button, "Press")


def pick(column, text):
    """Selects the row that shows text, by the row's own action, as a screen reader does."""
    for row in children(fresh(column)):
        if row is not None and row.name == text:
            act(row, "Toggle")
            return
    fail("no row %r in %r" % (text, column.name))


def answer_message(app, what):
    """Presses OK in the open message titled with the application title."""

    def ok_button():
        message = find_window(app, "Vantoro")
        return message and find(message, pyatspi.ROLE_PUSH_BUTTON, "OK")

    press(wait_for(what, ok_button))
    wait_for(what + " to close", lambda: find_window(app, "Vantoro") is None)


def row_texts(column):
    rows = [row for row in children(column) if row is not None]
    for row in rows:
        if row.getRole() != pyatspi.ROLE_LIST_ITEM:
            fail("a row of %r reads as %s" % (column.name, row.getRoleName()))
    return [row.name for row in rows]


def cards(path):
    """The sample list's cards as (kanji, pronunciation, meaning), keys taken off."""
    result = []
    with open(path, encoding="utf-8-sig") as lines:
        for line in lines.read().splitlines():
            fields = (line.split("=", 1)[1] if "=" in line else line).split("|")
            result.append(tuple((fields + ["", "", ""])[:3]))
    return result


def main():
    program, folder, pid_file = sys.argv[1:4]
    deck = cards(os.path.join(folder, "kanjilst.txt"))
    heard = []

    def on_name_changed(event):
        """Records each new name as the event brings it, in the order the events came."""
        source = event.source
        if source is None or source.getRole() != pyatspi.ROLE_LABEL:
            return
        # A bridge may send the new text with the event; Qt's sends a reference to the
        # object, whose name is then read at once, before the check acts again.
        value = event.any_data
        heard.append(value if isinstance(value, str) else fresh(source).name)

    pyatspi.Registry.registerEventListener(on_name_changed,
                                           "object:property-change:accessible-name")
    wait_for("the registry to list the listener for name changes",
             lambda: any(event.lower().replace(":", "").startswith(
                 "objectpropertychangeaccessiblename") for event in registry_events()))

    log = open(os.path.join(folder, "..", "vantoro.log"), "wb")
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb")
    app_process = subprocess.Popen([program], cwd=folder, stdout=log, stderr=subprocess.STDOUT,
                                   env=environment)
    with open(pid_file, "w") as out:
        out.write("%d\n" % app_process.pid)
    note("started %s in %s with its card list" % (program, folder))

    # The program shows its start-up message before its window; its application object
    # is on the bus from the start.
    def starting_app():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app is not None and find_window(app, "Vantoro") is not None:
                return app
        return None

    app = wait_for("start-up message on the accessibility bus", starting_app)
    note("found the application %r; answering its start-up message" % app.name)
    answer_message(app, "start-up message")
    frame = wait_for("main window", lambda: find_window(app, MAIN_TITLE))

    names = {"Kanji 漢字": 0, "Pronunciation": 1, "Meaning": 2}
    columns = {}
    for name in names:
        columns[name] = wait_for("column %r" % name,
                                 lambda name=name: find(frame, pyatspi.ROLE_LIST, name))

    def dealt(first):
        """True once every column shows the cards first..first+9, each in its own order."""
        for name, field in names.items():
            expected = sorted(card[field] for card in deck[first:first + 10])
            if sorted(row_texts(fresh(columns[name]))) != expected:
                return False
        return True

    wait_for("the first ten cards in the three columns", lambda: dealt(0))
    note("the three columns read the first ten cards")
    score = wait_for("score 0/0", lambda: find(frame, pyatspi.ROLE_LABEL, "0/0"))
    wait_for("status line", lambda: find(frame, pyatspi.ROLE_LABEL, RESTING_STATUS))
    buttons = {}
    for name in ("Get Next", "Get Random", "Get From:"):
        buttons[name] = wait_for("button %r" % name,
                                 lambda name=name: find(frame, pyatspi.ROLE_PUSH_BUTTON, name))
    note("found the score, the status line and the three deal buttons")

    press(buttons["Get Next"])
    wait_for("the next ten cards after Get Next", lambda: dealt(10))
    note("Get Next, pressed through its action, dealt the next ten cards")

    # "Verify correct" off first, by its own action: its message would hold the reply to
    # the action that completes the match until someone answers it.
    verify = wait_for("check box 'Verify correct'",
                      lambda: find(frame, pyatspi.ROLE_CHECK_BOX, "Verify correct"))
    if fresh(verify).getState().contains(pyatspi.STATE_CHECKED):
        act(verify, "Toggle")
    wait_for("Verify correct to be off",
             lambda: not fresh(verify).getState().contains(pyatspi.STATE_CHECKED))

    # Play one card: its three rows, picked by their own actions, after the meaning of
    # another card, so that the first two make a pair.
    kanji, pronunciation, meaning = deck[10]
    pick(columns["Meaning"], deck[11][2])
    pick(columns["Kanji 漢字"], kanji)
    pick(columns["Pronunciation"], pronunciation)
    # Each step waits until its announcement is heard, so the next pick cannot change the
    # status line before the listener has read it.
    wait_for("the status line to announce Two matched!", lambda: "Two matched!" in heard)
    pick(columns["Meaning"], meaning)
    points = "1/%d" % len(deck)
    wait_for("score %s" % points, lambda: fresh(score).name == points)

    def announced_in_order():
        return ("Two matched!" in heard and
                RESTING_STATUS in heard[heard.index("Two matched!") + 1:])

    wait_for("the status line to announce its resting text after Two matched!",
             announced_in_order)
    wait_for("the score announced", lambda: points in heard)
    note("a card played by the rows' actions: heard %s" %
         ", ".join(repr(text) for text in dict.fromkeys(heard)))


if __name__ == "__main__":
    main()
