// Makes the file calls that a generate run made, and nothing else: the floor under generate's time, for
// bench/io-floor.sh. Reads its calls, one a line, from CALLS:
//     R BYTES OFFSET    pread of BYTES from the font data file at OFFSET
//     W BYTES           write of BYTES to the output
//     C OFFSET BYTES    copy_file_range of BYTES from the font data file at OFFSET to the output
// The output is created (it must not exist), written, closed and renamed to OUTPUT, as generate does with
// its temporary file.
//     qxfont-ioreplay CALLS FONTDATA OUTPUT
// With --reads, the reads of a run that only reads (generate --check) on every file it read, each file
// opened once, in the order of their first read:
//     R BYTES OFFSET FILE   pread of BYTES from FILE at OFFSET
//     qxfont-ioreplay --reads CALLS

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct TCall {
    char Kind = 0;
    long long A = 0, B = 0;
};

int Fail(const std::string& what)
{
    std::perror(("qxfont-ioreplay: " + what).c_str());
    return 1;
}

// The --reads form.
int ReplayReads(const char* callsFile)
{
    struct TRead {
        long long Bytes = 0, Offset = 0;
        std::string File;
    };
    std::vector<TRead> reads;
    long long largest = 1;
    std::FILE* f = std::fopen(callsFile, "r");
    if (f == nullptr)
        return Fail(callsFile);
    char kind = 0;
    long long bytes = 0, offset = 0;
    char file[4096];
    while (std::fscanf(f, " %c %lld %lld %4095s", &kind, &bytes, &offset, file) == 4) {
        reads.push_back({bytes, offset, file});
        largest = bytes > largest ? bytes : largest;
    }
    std::fclose(f);
    std::vector<char> buffer(static_cast<std::size_t>(largest));
    std::map<std::string, int> open;
    for (const TRead& r : reads) {
        auto at = open.find(r.File);
        if (at == open.end()) {
            const int fd = ::open(r.File.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return Fail(r.File);
            at = open.emplace(r.File, fd).first;
        }
        if (::pread(at->second, buffer.data(), static_cast<std::size_t>(r.Bytes), static_cast<off_t>(r.Offset)) < 0)
            return Fail("R call on " + r.File);
    }
    for (const auto& [name, fd] : open)
        ::close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--reads")
        return ReplayReads(argv[2]);
    if (argc != 4) {
        std::fprintf(stderr, "usage: qxfont-ioreplay CALLS FONTDATA OUTPUT | --reads CALLS\n");
        return 2;
    }
    std::vector<TCall> calls;
    long long largest = 1;
    if (std::FILE* f = std::fopen(argv[1], "r")) {
        TCall c;
        while (std::fscanf(f, " %c %lld %lld", &c.Kind, &c.A, &c.B) >= 2) {
            calls.push_back(c);
            if (c.Kind != 'C' && c.A > largest)
                largest = c.A;
            c = TCall{};
        }
        std::fclose(f);
    } else {
        return Fail(argv[1]);
    }
    std::vector<char> buffer(static_cast<std::size_t>(largest));

    const std::string output = argv[3];
    const std::string temp = output + ".tmp";
    const int in = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(argv[2]);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        return Fail(temp);
    for (const TCall& c : calls) {
        ssize_t done = 0;
        if (c.Kind == 'R') {
            done = ::pread(in, buffer.data(), static_cast<std::size_t>(c.A), static_cast<off_t>(c.B));
        } else if (c.Kind == 'W') {
            done = ::write(out, buffer.data(), static_cast<std::size_t>(c.A));
        } else {
            auto offset = static_cast<off_t>(c.A);
            done = ::copy_file_range(in, &offset, out, nullptr, static_cast<std::size_t>(c.B), 0);
        }
        if (done < 0)
            return Fail(std::string(1, c.Kind) + " call");
    }
    if (::close(out) != 0 || ::rename(temp.c_str(), output.c_str()) != 0)
        return Fail(output);
    ::close(in);
    return 0;
}
