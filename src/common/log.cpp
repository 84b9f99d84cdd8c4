// The logger: a level filter, standard output, and an optional log file that
// is truncated once it has grown past a size limit.
#include "pelorix.h"

#include "common/export_guard.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

// A fork child would inherit the lock held by a thread it does not have:
// one logging at that moment. A fork waits for that message to end and
// holds the lock across itself, so both sides start unlocked. Registered on
// the first use of the lock, since the library sets nothing up at load time.
void lock_for_fork()
{
	pthread_mutex_lock(&log_mutex);
}

void unlock_after_fork()
{
	pthread_mutex_unlock(&log_mutex);
}

pthread_once_t fork_handlers_once = PTHREAD_ONCE_INIT;

void register_fork_handlers()
{
	pthread_atfork(lock_for_fork, unlock_after_fork, unlock_after_fork);
}

constexpr size_t path_size = 128;
constexpr off_t size_limit = 0x20000;
constexpr int check_after = 1000;
constexpr size_t message_size = 4096;

struct Logger {
	int level = PELORIX_LOG_LEVEL_MAX;
	int fd = -1;
	char path[path_size] = {};
	int count = 0;
};
Logger logger;

class LogLock {
public:
	LogLock()
	{
		pthread_once(&fork_handlers_once, register_fork_handlers);
		pthread_mutex_lock(&log_mutex);
	}
	~LogLock() { pthread_mutex_unlock(&log_mutex); }
	LogLock(const LogLock &) = delete;
	LogLock &operator=(const LogLock &) = delete;
};

// A host that closed a standard descriptor would get it back for the file,
// and then its own output, or a child's, would land in the log: the file
// always sits above them.
constexpr int lowest_log_fd = STDERR_FILENO + 1;

// /var is writable by every user on the router: what sits at the path may
// be a link to another file, which would be truncated and overwritten, or a
// FIFO, whose first full pipe would block every later message. Only a
// regular file of that name is the log; it is written blocking.
int open_regular(const char *path)
{
	int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
	if (fd < 0)
		return fd;
	struct stat st;
	int flags = ::fcntl(fd, F_GETFL);
	if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
	    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
		::close(fd);
		return -1;
	}
	return fd;
}

int open_log(const char *path)
{
	int fd = open_regular(path);
	if (fd < 0 || fd >= lowest_log_fd)
		return fd;
	int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest_log_fd);
	::close(fd);
	return moved;
}

void write_all(int fd, const char *p, size_t n)
{
	while (n > 0) {
		ssize_t w = ::write(fd, p, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return;
		p += w;
		n -= static_cast<size_t>(w);
	}
}

// Lines still waiting in stdio's buffer go first. Not while another thread
// holds the stream (its text and ours have no order then anyway): in a fork
// child that thread is gone and would hold it for good.
void flush_stdout()
{
	if (::ftrylockfile(stdout) != 0)
		return;
	::fflush_unlocked(stdout);
	::funlockfile(stdout);
}

void close_file()
{
	if (logger.fd >= 0)
		::close(logger.fd);
	logger.fd = -1;
	logger.count = 0;
}

// The size is only looked at once enough messages went into the file; a file
// still under the limit is looked at again on every later message.
void truncate_if_large()
{
	if (logger.count <= check_after)
		return;
	struct stat st;
	if (::stat(logger.path, &st) != 0 || st.st_size <= size_limit)
		return;
	std::printf("Log file %s is more than %x, truncate it.\n", logger.path,
		    static_cast<unsigned>(size_limit));
	std::fflush(stdout);
	close_file();
	logger.fd = open_log(logger.path);
}

} // namespace

int log_init(const char *name, uint32_t level)
try {
	if (!name)
		return -1;
	LogLock lock;
	int len = std::snprintf(logger.path, sizeof(logger.path), "%s%s",
				PELORIX_LOG_PATH_PREFIX, name);
	// A cut path would name another file.
	bool whole = len >= 0 && size_t(len) < sizeof(logger.path);
	std::printf("log file path : %s \n", logger.path);
	std::fflush(stdout);
	if (level <= PELORIX_LOG_LEVEL_MAX)
		logger.level = static_cast<int>(level);
	close_file();
	// The name completes a file name in /var; a slash would lead elsewhere.
	logger.fd = std::strchr(name, '/') || !whole ? -1 : open_log(logger.path);
	if (logger.fd < 0) {
		std::printf("open log file %s error.\n", logger.path);
		std::fflush(stdout);
		return -1;
	}
	return 0;
}
EXPORT_FAILS_WITH(-1)

int log_msg(int32_t level, const char *format, ...)
try {
	LogLock lock;
	truncate_if_large();
	if (level > logger.level || !format)
		return 0;

	char text[message_size] = {};
	va_list ap;
	va_start(ap, format);
	int n = std::vsnprintf(text, sizeof(text), format, ap);
	va_end(ap);
	if (n <= 0)
		return 0;
	size_t len = static_cast<size_t>(n) < sizeof(text) ? static_cast<size_t>(n)
							   : sizeof(text) - 1;
	if (logger.fd >= 0) {
		write_all(logger.fd, text, len);
		logger.count++;
	}
	flush_stdout();
	write_all(STDOUT_FILENO, text, len);
	return 0;
}
EXPORT_FAILS_WITH(0)

int log_close(void)
try {
	LogLock lock;
	if (logger.fd < 0)
		return logger.fd;
	int r = ::close(logger.fd);
	logger.fd = -1;
	logger.count = 0;
	return r;
}
EXPORT_FAILS_WITH(-1)

int print_package(const uint8_t *data, int32_t length)
try {
	log_msg(2, "Begin*************\n");
	for (int32_t i = 0; data && i < length; i++) {
		log_msg(2, "%02X ", data[i]);
		if ((i + 1) % 16 == 0)
			log_msg(2, "\n");
	}
	log_msg(2, "\nEND****************\n");
	return 0;
}
EXPORT_FAILS_WITH(0)
