"""The suite as a test of a parent workspace's own zorbel.

    load("@primer_first_install//bazel:defs.bzl", "primer_first_install_test")

    primer_first_install_test(
        name = "primer_first_install",
        zorbel = "//path/to:zorbel",
    )
"""

def primer_first_install_test(name, zorbel, **attrs):
    """A cc_test running the suite's seven tests against `zorbel` (a binary label).

    The tool is a data dependency of the test, and BUILD_EXE_zorbel gives its runfiles
    path, the way CTest gives the tool's path in a CMake build. Sharding (shard_count),
    --test_filter and the test's XML report work as for any Bazel test.
    """
    native.cc_test(
        name = name,
        deps = [Label("//tests:suite_main")],
        data = [zorbel],
        env = {"BUILD_EXE_zorbel": "$(rootpath %s)" % zorbel},
        **attrs
    )
