#include "core/KRFileDescriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace
{
bool isOpenInProcess(int descriptor)
{
    return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}
} // namespace

// A descriptor is closed once, by whichever object holds it last: never by one it was moved out
// of (which would close a number the process may have given to another file meanwhile), and never
// left open.
TEST(KRFileDescriptor, ClosesWhatItHoldsOnceByItsLastOwner)
{
    int first = -1, second = -1;
    {
        KRFileDescriptor a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        KRFileDescriptor b(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        first = a.get();
        second = b.get();
        ASSERT_TRUE(a.isOpen() && b.isOpen());

        KRFileDescriptor moved(std::move(a));
        EXPECT_FALSE(a.isOpen());
        EXPECT_EQ(moved.get(), first);

        b = std::move(moved);
        EXPECT_FALSE(isOpenInProcess(second)) << "what b held before is closed";
        EXPECT_TRUE(isOpenInProcess(first));
        EXPECT_EQ(b.get(), first);

        const auto released = b.release();
        EXPECT_FALSE(b.isOpen());
        KRFileDescriptor again(released);
    }

    EXPECT_FALSE(isOpenInProcess(first));
    EXPECT_FALSE(isOpenInProcess(second));

    // The working folder stands for paths and is never closed.
    {
        const auto paths = KRFileDescriptor::workingFolder();
        struct stat info;
        EXPECT_TRUE(paths.lookAt("/", info, 0) && S_ISDIR(info.st_mode));
        EXPECT_TRUE(paths.openAt("/", O_PATH | O_DIRECTORY).isOpen());
    }
}
