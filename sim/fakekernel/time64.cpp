// 32-bit programs built with 64-bit time_t call these names instead of the
// plain ones; the fake answers them alike. (settimeofday's twin lives with
// the clock capture, whose argument layout differs.)
#include <sys/ioctl.h>
#include <sys/socket.h>

#if __SIZEOF_LONG__ == 4
extern "C" {

// The headers redirect to these names without declaring them.
int __ioctl_time64(int fd, unsigned long request, void *arg);
ssize_t __sendmsg64(int fd, const msghdr *m, int flags);
ssize_t __recvmsg64(int fd, msghdr *m, int flags);

int __ioctl_time64(int fd, unsigned long request, void *arg)
{
	return ioctl(fd, request, arg);
}

ssize_t __sendmsg64(int fd, const msghdr *m, int flags)
{
	return sendmsg(fd, m, flags);
}

ssize_t __recvmsg64(int fd, msghdr *m, int flags)
{
	return recvmsg(fd, m, flags);
}

} // extern "C"
#endif
