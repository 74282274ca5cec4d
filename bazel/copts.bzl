"""Compiler options of the project's own targets, as the CMake build sets them."""

PRIMER_COPTS = select({
    "@bazel_tools//src/conditions:windows": [
        "/std:c++20",
        "/permissive-",
        "/W4",
        "/EHsc",
        "/utf-8",
    ],
    "//conditions:default": [
        "-std=c++20",
        "-Wall",
        "-Wextra",
        "-Wpedantic",
        "-pedantic-errors",
        "-Wshadow",
        "-Wnon-virtual-dtor",
    ],
})

PRIMER_DEFINES = select({
    "@bazel_tools//src/conditions:windows": [
        "UNICODE",
        "_UNICODE",
        "WIN32_LEAN_AND_MEAN",
        "NOMINMAX",
        "_CRT_SECURE_NO_WARNINGS",
    ],
    "//conditions:default": [],
})
