"""What a Bazel 4 workspace (WORKSPACE) declares to build the suite offline.

    local_repository(
        name = "primer_first_install",
        path = "third_party/primer_first_install",
    )

    load("@primer_first_install//bazel:dependencies.bzl", "primer_first_install_dependencies")

    primer_first_install_dependencies(path = "third_party/primer_first_install")

Current Bazel reads MODULE.bazel instead and needs none of this.
"""

def _unless_declared(rule, name, **attrs):
    if not native.existing_rule(name):
        rule(name = name, **attrs)

def primer_first_install_dependencies(path):
    """Declares the repositories the suite's build needs that the workspace has not.

    rules_cc, rules_java and remote_coverage_tools, which Bazel 4 would download (offline
    the build fails with "Unknown host"), as the small stand-ins in the suite's
    bazel/offline/; fmt and nlohmann_json from the system's headers in /usr/include
    (Debian: libfmt-dev, nlohmann-json3-dev). A repository the workspace declared before
    calling this is left as it is.

    Args:
      path: the suite's folder, as the workspace's local_repository gives it.
    """
    for name in ["rules_cc", "rules_java", "remote_coverage_tools"]:
        _unless_declared(native.local_repository, name, path = path + "/bazel/offline/" + name)
    _unless_declared(
        native.new_local_repository,
        "fmt",
        build_file = str(Label("//bazel/system:fmt.BUILD")),
        path = "/usr/include",
    )
    _unless_declared(
        native.new_local_repository,
        "nlohmann_json",
        build_file = str(Label("//bazel/system:nlohmann_json.BUILD")),
        path = "/usr/include",
    )
