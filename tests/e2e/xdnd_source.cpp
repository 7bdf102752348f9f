// A drag source for end-to-end tests: drags the given files to a point of the screen and drops
// them there through the X drag-and-drop protocol (version 5), as a file manager does.
//
//   xdnd_source X Y FILE...
//
// Finds the drop-aware window under (X, Y) in root coordinates, sends enter, position and drop,
// hands over the names as text/uri-list when the target asks, and waits for the target to
// finish. Exit status 0 when the target accepted and finished the drop.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace {

// Travels in the top byte of the enter message's second long: 5 << 24 is 0x05000000.
constexpr long kVersion = 5;
// Limits each wait for an event, not the whole run: any event that arrives starts the ten seconds
// again.
constexpr int kWaitMs = 10000;

// internAtoms fills these by position, so the order here and the order of its initialisers must
// change together.
struct Atoms {
    Atom aware, enter, position, status, drop, finished, selection, actionCopy, uriList;
};

Atoms internAtoms(Display *d)
{
    return {XInternAtom(d, "XdndAware", False),     XInternAtom(d, "XdndEnter", False),
            XInternAtom(d, "XdndPosition", False),  XInternAtom(d, "XdndStatus", False),
            XInternAtom(d, "XdndDrop", False),      XInternAtom(d, "XdndFinished", False),
            XInternAtom(d, "XdndSelection", False), XInternAtom(d, "XdndActionCopy", False),
            XInternAtom(d, "text/uri-list", False)};
}

// Only the property's presence counts: its value, the protocol version the window supports, is not
// compared. A missing property still returns Success, but with type None.
bool isAware(Display *d, Window w, const Atoms &a)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const bool aware = XGetWindowProperty(d, w, a.aware, 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &after, &data) == Success &&
                       type != None && count > 0;
    // Xlib allocates this buffer and leaves freeing it to the caller.
    if (data)
        XFree(data);
    return aware;
}

// The outermost drop-aware window under the point, walking down from the root.
Window findTarget(Display *d, int x, int y, const Atoms &a)
{
    const Window root = DefaultRootWindow(d);
    Window w = root;
    // Each pass goes one child deeper, and the bound of 16 ends the walk in a very deep tree.
    for (int depth = 0; depth < 16; ++depth) {
        if (w != root && isAware(d, w, a))
            return w;
        int cx = 0, cy = 0;
        Window child = None;
        // The point is translated from the root each time, so cx and cy go unused; only the child
        // of w that contains the point matters.
        if (!XTranslateCoordinates(d, root, w, x, y, &cx, &cy, &child) || child == None)
            return None;
        w = child;
    }
    return None;
}

void send(Display *d, Window target, Atom type, const long (&data)[5])
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    // Xlib takes format 32 data as longs, even where a long has 64 bits.
    for (int i = 0; i < 5; ++i)
        e.xclient.data.l[i] = data[i];
    // With an empty event mask the server delivers the event to the client that created the target
    // window.
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

// The next event, or false when none came within the wait.
bool nextEvent(Display *d, XEvent &e)
{
    // Events already read into Xlib's queue no longer make the socket readable, so the queue is
    // checked before each poll.
    while (!XPending(d)) {
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        if (poll(&fd, 1, kWaitMs) <= 0)
            return false;
    }
    XNextEvent(d, &e);
    return true;
}

std::string uriOf(const char *path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // Bytes are taken unsigned: a negative char would be invalid for isalnum and would index
    // outside hex.
    for (const unsigned char c : std::string(path)) {
        if (std::isalnum(c) || std::strchr("/-_.~", c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: xdnd_source X Y FILE...\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    std::string uris;
    for (int i = 3; i < argc; ++i)
        uris += uriOf(argv[i]) + "\r\n";

    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xdnd_source: no display\n");
        return 2;
    }
    const Atoms a = internAtoms(d);
    // Never mapped, so findTarget cannot hit it. It identifies the source in the messages and
    // receives the target's replies.
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Ownership is taken before the first message, so that the target's request for the names
    // reaches this window.
    XSetSelectionOwner(d, a.selection, source, CurrentTime);
    const Window target = findTarget(d, x, y, a);
    if (target == None) {
        std::fprintf(stderr, "xdnd_source: no drop-aware window at %d,%d\n", x, y);
        return 1;
    }

    // Bit 0 of the second long stays clear, which says that the types offered are all in the
    // message itself.
    send(d, target, a.enter, {long(source), kVersion << 24, long(a.uriList), 0, 0});
    // The point is packed with x in the high 16 bits: 100,50 gives 6553650.
    send(d, target, a.position,
         {long(source), 0, (long(x) << 16) | long(y), CurrentTime, long(a.actionCopy)});

    bool dropped = false;
    XEvent e;
    while (nextEvent(d, e)) {
        // A target may send several statuses; the dropped flag keeps a later one from causing a
        // second drop.
        if (e.type == ClientMessage && e.xclient.message_type == a.status && !dropped) {
            if (!(e.xclient.data.l[1] & 1)) {
                std::fprintf(stderr, "xdnd_source: the target refused the drag\n");
                return 1;
            }
            send(d, target, a.drop, {long(source), 0, CurrentTime, 0, 0});
            dropped = true;
        } else if (e.type == SelectionRequest) {
            const XSelectionRequestEvent &r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = d;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            // None tells the requestor that the conversion failed; it stays so for any type other
            // than the URI list.
            reply.xselection.property = None;
            if (r.target == a.uriList && r.property != None) {
                // The data must be in place before the notify below, which tells the requestor to
                // read it.
                XChangeProperty(d, r.requestor, r.property, a.uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(uris.data()),
                                int(uris.size()));
                reply.xselection.property = r.property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
            const bool accepted = (e.xclient.data.l[1] & 1) != 0;
            XCloseDisplay(d);
            return accepted ? 0 : 1;
        }
    }
    // Reached only when a wait ends without an event, whether by timeout or by a failed poll.
    std::fprintf(stderr, "xdnd_source: the target did not answer\n");
    return 1;
}
