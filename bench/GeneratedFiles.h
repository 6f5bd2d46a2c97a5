#pragma once

// A generated city directory written to disk for the benchmarks.

#include "DirectoryGenerator.h"

#include "engine/DataFile.h"
#include "engine/FileOps.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// Writes a city directory of `n` records to `binary`, and to `xml` too when
// that is not empty, in a child process, so that the generator's memory does
// not count towards this process's peak.
inline void generateFiles(std::size_t n, const std::string &xml, const std::string &binary)
{
    const pid_t pid = fork();
    if (pid == 0) {
        using abonixgen::DirectoryGenerator;
        const auto packet = DirectoryGenerator::directory(n, 1, DirectoryGenerator::Place::City);
        if (!xml.empty())
            engine::DataFile::save(xml, packet, engine::FileOps::system());
        engine::DataFile::save(binary, packet, engine::FileOps::system());
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "generating the directory failed\n");
        std::exit(1);
    }
}

} // namespace bench
