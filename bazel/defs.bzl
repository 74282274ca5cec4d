"""The suite as a test of a parent workspace's own zorbel.

    load("@primer_first_install//bazel:defs.bzl", "primer_first_install_test")

    primer_first_install_test(
        name = "primer_first_install",
        zorbel = "//path/to:zorbel",
    )
"""

def primer_first_install_test(name, zorbel, env = {}, **attrs):
    """A cc_test running the suite's seven tests against `zorbel` (a binary label).

    The tool is a data dependency of the test, and BUILD_EXE_zorbel gives its runfiles
    path, the way CTest gives the tool's path in a CMake build; `env` adds variables of its
    own. Sharding (shard_count), --test_filter and the test's XML report work as for any
    Bazel test. Each run of the tool gets a share of the test's deadline (TEST_TIMEOUT, from
    its size or timeout), so a hanging tool fails its tests before Bazel would time it out.
    """
    test_env = {"BUILD_EXE_zorbel": "$(rootpath %s)" % zorbel}
    test_env.update(env)
    native.cc_test(
        name = name,
        deps = [Label("//tests:suite_main")],
        data = [zorbel],
        env = test_env,
        **attrs
    )
