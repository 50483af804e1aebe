/*
 * Serves a one-folder in-memory file system to the kernel over /dev/fuse, so tests can make writes
 * fall short and closes fail. mountOn enters a private mount namespace, opens the device, mounts
 * it and starts a thread running serve until the destructor sets m_stopping. serve reads one
 * kernel request at a time, finds the node it names in the shared State and writes back a header
 * plus reply; every file lives directly under the root, keyed by name. Writes past m_byteLimit are
 * cut short, and a close after a write fails with m_closeError when that is set. The destructor
 * unmounts first, then joins the thread, then closes the device.
 */
#include "support/fusedisk.h"

#include "support/ownmounts.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The largest write the kernel is told, in the FUSE_INIT answer, that it may send in one request.
constexpr quint32 kMaxWrite = 128 * 1024;
// The kernel refuses a read of its device into less than the largest request it may send.
constexpr size_t kRequestBuffer = kMaxWrite + 64 * 1024;

QString lastError(const QString &step)
{
    return QStringLiteral("%1: %2").arg(step, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

struct FuseDisk::State {
    struct Node {
        quint64 id = 0;
        quint32 mode = 0;
        quint32 uid = 0;
        quint32 gid = 0;
        QByteArray data;
        bool written = false; // written since its last close
    };
    // Only the root holds names, so a look-up or create in any other node fails.
    QHash<QByteArray, quint64> names; // the files of its one folder, by name
    QHash<quint64, Node> nodes;
    // Ids are handed out in increasing order above the root's and are never reused.
    quint64 nextId = FUSE_ROOT_ID + 1;

    static fuse_attr attributesOf(const Node &node)
    {
        fuse_attr attr{};
        attr.ino = node.id;
        attr.size = quint64(node.data.size());
        // Blocks are counted in 512-byte units, rounded up: 1000 bytes give 2.
        attr.blocks = (attr.size + 511) / 512;
        attr.mode = node.mode;
        attr.nlink = S_ISDIR(node.mode) ? 2 : 1;
        attr.uid = node.uid;
        attr.gid = node.gid;
        attr.blksize = 4096;
        return attr;
    }
    // Nothing is cached by the kernel: every look-up and length comes from here, as it is now.
    static fuse_entry_out entryOf(const Node &node)
    {
        fuse_entry_out entry{};
        entry.nodeid = node.id;
        entry.attr = attributesOf(node);
        return entry;
    }
};

FuseDisk::FuseDisk()
    : m_state(std::make_unique<State>())
{
    State::Node root;
    root.id = FUSE_ROOT_ID;
    // The root is the only folder, writable by everyone with the sticky bit set.
    root.mode = S_IFDIR | 01777;
    m_state->nodes.insert(root.id, root);
}

FuseDisk::~FuseDisk()
{
    // The file system is unmounted while serve still runs, so any request the unmount causes can
    // still be answered.
    if (!m_folder.isEmpty())
        OwnMounts::unmount(m_folder);
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    // Closing the device ends the file system for whoever still holds one of its files: they get errors,
    // never a wait.
    if (m_device >= 0)
        ::close(m_device);
}

QString FuseDisk::mountOn(const QString &folder)
{
    // A second mount on the same object is refused: it has one device and one serving thread.
    if (m_device >= 0)
        return QStringLiteral("already mounted");
    const QString entered = OwnMounts::enterOwnNamespace();
    if (!entered.isEmpty())
        return entered;
    // Non-blocking, so a read after poll never stalls the thread that must notice m_stopping.
    m_device = ::open("/dev/fuse", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_device < 0)
        return lastError(QStringLiteral("open /dev/fuse"));
    // rootmode gives the root's file type in octal (a folder), and allow_other lets users other
    // than the mounting one reach the files.
    const QByteArray options = "fd=" + QByteArray::number(m_device) + ",rootmode=40000,user_id="
                               + QByteArray::number(::geteuid()) + ",group_id=" + QByteArray::number(::getegid())
                               + ",allow_other";
    if (::mount("kwfusedisk", QFile::encodeName(folder).constData(), "fuse", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        // errno is read before close, which may change it; the device is reset to -1 so a later
        // mountOn may try again.
        const QString why = lastError(QStringLiteral("mount -t fuse"));
        ::close(m_device);
        m_device = -1;
        return why;
    }
    m_folder = folder;
    m_thread = std::thread([this] { serve(); });
    return QString();
}

void FuseDisk::serve()
{
    std::vector<char> buffer(kRequestBuffer);
    State &state = *m_state;
    while (!m_stopping) {
        pollfd ready{m_device, POLLIN, 0};
        // The 100 ms poll bounds how long serve takes to notice m_stopping.
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t got = ::read(m_device, buffer.data(), buffer.size());
        if (got < 0) {
            // ENOENT: the request was taken back before it was read; ENODEV: the file system is gone.
            if (errno == ENODEV)
                return;
            continue;
        }
        // A read shorter than a header carries no unique id to answer, so it is dropped without a
        // reply.
        if (size_t(got) < sizeof(fuse_in_header))
            continue;
        fuse_in_header in;
        std::memcpy(&in, buffer.data(), sizeof in);
        const char *argument = buffer.data() + sizeof in;

        int error = 0;
        QByteArray reply;
        const auto answer = [&reply](const auto &value) {
            reply.append(reinterpret_cast<const char *>(&value), int(sizeof value));
        };
        // node is null for an unknown id; GETATTR, SETATTR, OPEN, READ and WRITE answer ENOENT for
        // it.
        State::Node *node = state.nodes.contains(in.nodeid) ? &state.nodes[in.nodeid] : nullptr;
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init;
            std::memcpy(&init, argument, sizeof init);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            // The lower of the two minor protocol versions is agreed, so an older kernel is
            // answered at its own level.
            out.minor = std::min<quint32>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init.max_readahead;
            // FUSE_BIG_WRITES lets a single write request carry up to kMaxWrite bytes.
            out.flags = FUSE_BIG_WRITES;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = kMaxWrite;
            out.time_gran = 1;
            answer(out);
            break;
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            // continue skips the reply written below, since the kernel expects no answer to these.
            continue; // answered by no reply
        case FUSE_LOOKUP: {
            // The name is the zero-terminated text after the header; 0 means not found, as no file
            // is given that id.
            const quint64 id = state.names.value(QByteArray(argument), 0);
            if (in.nodeid != FUSE_ROOT_ID || id == 0)
                error = ENOENT;
            else
                answer(State::entryOf(state.nodes[id]));
            break;
        }
        case FUSE_CREATE: {
            fuse_create_in create;
            std::memcpy(&create, argument, sizeof create);
            const QByteArray name(argument + sizeof create);
            // Creating in any node but the root, or under a name already taken, fails with EEXIST.
            if (in.nodeid != FUSE_ROOT_ID || state.names.contains(name)) {
                error = EEXIST;
                break;
            }
            State::Node made;
            made.id = state.nextId++;
            // Permission bits are the requested mode minus the umask: mode 0666 with umask 022
            // gives 0644.
            made.mode = S_IFREG | (create.mode & 07777 & ~create.umask);
            made.uid = in.uid;
            made.gid = in.gid;
            state.nodes.insert(made.id, made);
            state.names.insert(name, made.id);
            answer(State::entryOf(made));
            fuse_open_out open{};
            // Each write reaches this file system as the program made it, and its answer is the write's.
            open.open_flags = FOPEN_DIRECT_IO;
            answer(open);
            break;
        }
        case FUSE_GETATTR:
        case FUSE_SETATTR: {
            if (!node) {
                error = ENOENT;
                break;
            }
            if (in.opcode == FUSE_SETATTR) {
                fuse_setattr_in set;
                std::memcpy(&set, argument, sizeof set);
                if (set.valid & FATTR_SIZE)
                    node->data.resize(int(set.size));
                if (set.valid & FATTR_MODE)
                    node->mode = (node->mode & S_IFMT) | (set.mode & 07777);
            }
            fuse_attr_out out{};
            out.attr = State::attributesOf(*node);
            answer(out);
            break;
        }
        case FUSE_OPEN:
        case FUSE_OPENDIR: {
            if (!node) {
                error = ENOENT;
                break;
            }
            fuse_open_out open{};
            open.open_flags = in.opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
            answer(open);
            break;
        }
        case FUSE_READ: {
            fuse_read_in read;
            std::memcpy(&read, argument, sizeof read);
            if (node)
                reply = node->data.mid(int(std::min<quint64>(read.offset, quint64(node->data.size()))), int(read.size));
            else
                error = ENOENT;
            break;
        }
        case FUSE_WRITE: {
            fuse_write_in write;
            std::memcpy(&write, argument, sizeof write);
            if (!node) {
                error = ENOENT;
                break;
            }
            const qint64 limit = m_byteLimit;
            // A negative limit stores every byte. Otherwise only bytes below the limit are stored,
            // and the shorter count is returned as the written size: limit 100, offset 90 and size
            // 20 take 10, while offset 120 takes 0.
            const qint64 taken = limit < 0 ? qint64(write.size)
                                           : std::clamp<qint64>(limit - qint64(write.offset), 0, write.size);
            if (taken > 0) {
                if (node->data.size() < qint64(write.offset) + taken)
                    node->data.resize(int(qint64(write.offset) + taken));
                std::memcpy(node->data.data() + write.offset, argument + sizeof write, size_t(taken));
                node->written = true;
            }
            fuse_write_out out{};
            out.size = quint32(taken);
            answer(out);
            break;
        }
        case FUSE_FLUSH: {
            const int closeError = m_closeError;
            // A flush fails only for a file written since its last flush, and each such failure is
            // counted; the mark is cleared either way, so a later close without writes succeeds.
            if (node && node->written && closeError != 0) {
                error = closeError;
                ++m_failedCloses;
            }
            if (node)
                node->written = false;
            break;
        }
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.bsize = 4096;
            out.st.frsize = 4096;
            // Fixed figures of 2^20 blocks of 4096 bytes report 4 GiB both in total and free.
            out.st.blocks = out.st.bfree = out.st.bavail = 1 << 20;
            out.st.files = out.st.ffree = 1 << 16;
            out.st.namelen = 255;
            answer(out);
            break;
        }
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
        case FUSE_FSYNC:
        case FUSE_ACCESS:
        case FUSE_DESTROY:
            // These are acknowledged with an empty reply and no error.
            break;
        default:
            error = ENOSYS;
            break;
        }
        fuse_out_header out{};
        out.unique = in.unique;
        out.error = -error;
        // An error reply carries the header alone, with the errno negated in its error field, e.g.
        // ENOENT sent as -ENOENT.
        out.len = quint32(sizeof out + (error ? 0 : reply.size()));
        iovec parts[2] = {{&out, sizeof out}, {reply.data(), error ? 0 : size_t(reply.size())}};
        // A reply to a request taken back meanwhile is refused (ENOENT); nothing waits for it any more.
        ::writev(m_device, parts, 2);
    }
}
