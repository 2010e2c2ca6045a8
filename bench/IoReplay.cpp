// Makes the file calls that a generate run made, and nothing else: the floor under generate's time, for
// bench/io-floor.sh. Reads its calls, one a line, from CALLS:
//     R BYTES OFFSET    pread of BYTES from the font data file at OFFSET
//     W BYTES           write of BYTES to the output
//     C OFFSET BYTES    copy_file_range of BYTES from the font data file at OFFSET to the output
// The output is created (it must not exist), written, closed and renamed to OUTPUT, as generate does with
// its temporary file.
//     qxfont-ioreplay CALLS FONTDATA OUTPUT

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: qxfont-ioreplay CALLS FONTDATA OUTPUT\n");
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
