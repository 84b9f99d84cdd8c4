#!/usr/bin/env python3
"""openwrt/pelorix/Makefile against the project, as far as a machine
without an SDK can check it:

- each package's install and Build/InstallDev, run on what this build
  installs, give exactly the files of `cmake --install --component
  Runtime` and of `--component Development` (plus the library, which
  other packages link);
- every -D it passes is a variable the project's CMake declares, with a
  value it takes, and a copy of just the folders Build/Prepare copies
  configures with them, every one used;
- PKG_VERSION is the project's version;
- DEPENDS names a package for each library the built library and tool
  need (beyond the C library), libubox and libubus only when the
  integrator chooses the system libubus (CONFIG_PELORIX_SYSTEM_UBUS);
- the fields the feeds' recipes carry are there, and a change to the
  source outside the package folder rebuilds it.

usage: recipe_test.py SOURCE_DIR BUILD_DIR LIBDIR READELF CMAKE
"""
import glob
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

source, build, libdir, readelf, cmake = sys.argv[1:6]
source = pathlib.Path(source)
recipe = (source / "openwrt/pelorix/Makefile").read_text()
problems = []

# The C library's own (and its loader, ld-*), which every firmware has.
c_library = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1", "libc.so"}
# Shared library file name to the feed package that ships it.
# cJSON is the packages feed's libs/cjson, whose package is named cJSON.
feed_packages = {"libubox": "libubox", "libubus": "libubus", "libcjson": "cJSON", "libiw": "libiw"}
# Linked only when the integrator asks for the system libubus.
system_ubus_packages = {"libubox", "libubus"}
system_ubus_condition = "PELORIX_SYSTEM_UBUS"


def blocks():
    """define NAME ... endef blocks, by name."""
    return dict(re.findall(r"^define (\S+)\n(.*?)^endef", recipe, re.S | re.M))


def variable(name):
    m = re.search(rf"^{name}:=(.*)$", recipe, re.M)
    return m.group(1).strip() if m else None


def cmake_options():
    """The default -D options, then those the system-libubus choice adds."""
    m = re.search(r"^CMAKE_OPTIONS \+= \\\n((?:\t.*\n)+)", recipe, re.M)
    default = re.findall(r"-D(\w+)=(\S+)", m.group(1)) if m else []
    m = re.search(rf"^ifdef CONFIG_{system_ubus_condition}\n(.*?)^endif", recipe, re.S | re.M)
    chosen = re.findall(r"-D(\w+)=(\S+)", m.group(1)) if m else []
    return default, chosen


def run_block(text, one, pkg_install_dir):
    """The block's $(INSTALL_DIR), $(CP) and $(INSTALL_*) lines, as the SDK runs them."""
    for line in text.splitlines():
        line = line.strip().replace("$(1)", str(one)).replace("$(PKG_INSTALL_DIR)", str(pkg_install_dir))
        if not line:
            continue
        words = line.split()
        command, args = words[0], words[1:]
        if command == "$(INSTALL_DIR)":
            for d in args:
                os.makedirs(d, exist_ok=True)
        elif command in ("$(CP)", "$(INSTALL_BIN)", "$(INSTALL_DATA)"):
            *sources, target = args
            for pattern in sources:
                matches = glob.glob(pattern)
                if not matches:
                    problems.append(f"recipe copies {pattern}, which the install does not hold")
                for m in matches:
                    shutil.copy(m, target)
        else:
            problems.append(f"recipe line this check cannot run: {line}")


def files(root):
    root = pathlib.Path(root)
    return {str(p.relative_to(root)) for p in root.rglob("*") if p.is_file()}


def install(dest, component=None):
    """This build installed under /usr, its library folder laid out as lib."""
    env = dict(os.environ, DESTDIR=str(dest))
    args = [cmake, "--install", build, "--prefix", "/usr"]
    if component:
        args += ["--component", component]
    subprocess.run(args, env=env, check=True, stdout=subprocess.DEVNULL)
    if libdir != "lib":
        moved = dest / "usr" / libdir
        if moved.exists():
            shutil.copytree(moved, dest / "usr/lib", dirs_exist_ok=True)
            shutil.rmtree(moved)


def needed(path):
    out = subprocess.run([readelf, "-d", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\).*\[(.+)\]", out)


def check_file_lists(work):
    every, runtime, development = work / "all", work / "runtime", work / "development"
    install(every)
    install(runtime, "Runtime")
    install(development, "Development")
    b = blocks()
    packaged = work / "packaged"
    for package in ("libpelorix", "pelorixctl"):
        into = packaged / package
        run_block(b.get(f"Package/{package}/install", ""), into, every)
    staged = work / "staged"
    run_block(b.get("Build/InstallDev", ""), staged, every)

    in_packages = set()
    for package in ("libpelorix", "pelorixctl"):
        in_packages |= files(packaged / package)
    if in_packages != files(runtime):
        problems.append(f"packages hold {sorted(in_packages)}, component Runtime {sorted(files(runtime))}")
    want_staged = files(development) | {"usr/lib/libpelorix.so"}
    if files(staged) != want_staged:
        problems.append(f"InstallDev stages {sorted(files(staged))}, want {sorted(want_staged)}")
    if files(runtime) & files(development):
        problems.append(f"in both components: {sorted(files(runtime) & files(development))}")
    if files(runtime) | files(development) != files(every):
        problems.append(f"in no component: {sorted(files(every) - files(runtime) - files(development))}")
    return every


def package_depends(package):
    """+NAME dependencies, and +SYMBOL:NAME ones by their config symbol."""
    m = re.search(rf"define Package/{package}\n.*?DEPENDS:=(.*?)\n", recipe, re.S)
    always, when = set(), {}
    for word in re.findall(r"\+(\S+)", m.group(1)) if m else []:
        symbol, _, name = word.rpartition(":")
        if symbol:
            when.setdefault(symbol, set()).add(name)
        else:
            always.add(name)
    return always, when


def check_dependencies(every):
    depends = {}
    for package in ("libpelorix", "pelorixctl"):
        always, when = package_depends(package)
        depends[package] = always | when.get(system_ubus_condition, set())
        # The default build links no libubus: only the choice pulls it in.
        if always & system_ubus_packages:
            problems.append(f"{package} always depends on {sorted(always & system_ubus_packages)}, "
                            f"not only with {system_ubus_condition}")
        if set(when) - {system_ubus_condition}:
            problems.append(f"{package} depends on unknown symbols {sorted(set(when) - {system_ubus_condition})}")
    for package, path in (("libpelorix", "usr/lib/libpelorix.so"), ("pelorixctl", "usr/bin/pelorixctl")):
        for lib in needed(every / path):
            if lib in c_library or lib.startswith("ld-") or lib == "libpelorix.so":
                continue
            stem = lib.split(".so")[0]
            wanted = feed_packages.get(stem)
            if not wanted:
                problems.append(f"{path} needs {lib}, which no feed package is known for")
            elif wanted not in depends[package]:
                problems.append(f"{path} needs {lib}, but {package} does not depend on +{wanted}")
    for wanted in feed_packages.values():
        if wanted not in depends["libpelorix"]:
            problems.append(f"libpelorix does not depend on +{wanted}")


def declared_variables():
    """Cache variables the project declares, with the values a STRINGS list allows."""
    texts = [source / "CMakeLists.txt", *sorted((source / "cmake").glob("*.cmake"))]
    text = "\n".join(p.read_text() for p in texts)
    declared = {}
    for name in re.findall(r"^\s*option\((\w+)", text, re.M):
        declared[name] = {"ON", "OFF"}
    for name in re.findall(r"^\s*set\((\w+)\s+\S+\s+CACHE\b", text, re.M):
        declared.setdefault(name, None)
    for name, values in re.findall(r"set_property\(CACHE (\w+) PROPERTY STRINGS ([^)]*)\)", text):
        declared[name] = set(values.split())
    uses_gnu_dirs = "include(GNUInstallDirs)" in text
    return declared, uses_gnu_dirs


def check_variables(work):
    declared, uses_gnu_dirs = declared_variables()
    options, chosen = cmake_options()
    if not options:
        problems.append("no CMAKE_OPTIONS in the recipe")
    defaults = dict(options)
    for name, want in (("PELORIX_SYSTEM_UBUS", "OFF"), ("PELORIX_SIM", "OFF"), ("PELORIX_TESTS", "OFF")):
        if defaults.get(name) != want:
            problems.append(f"the recipe's default does not pass -D{name}={want}")
    if chosen != [("PELORIX_SYSTEM_UBUS", "ON")]:
        problems.append(f"CONFIG_{system_ubus_condition} adds {chosen}, not -DPELORIX_SYSTEM_UBUS=ON")
    for name, value in options + chosen:
        if re.fullmatch(r"CMAKE_INSTALL_\w+DIR", name):
            if not uses_gnu_dirs:
                problems.append(f"-D{name}: the project does not include GNUInstallDirs")
        elif name not in declared:
            problems.append(f"-D{name}: not a cache variable of the project")
        elif declared[name] is not None and value not in declared[name]:
            problems.append(f"-D{name}={value}: not one of {sorted(declared[name])}")

    # Only what Build/Prepare copies, configured with the recipe's options;
    # the system libubus is left to the SDK, which has it.
    # Build/Prepare copies what PKG_FILE_DEPENDS names, so that a change to
    # any of it rebuilds the package.
    if "$(CP) $(PKG_FILE_DEPENDS) $(PKG_BUILD_DIR)/" not in blocks().get("Build/Prepare", ""):
        problems.append("Build/Prepare does not copy $(PKG_FILE_DEPENDS)")
    m = re.search(r"\$\(addprefix \$\(PELORIX_SOURCE_DIR\)/,([^)]*)\)", variable("PKG_FILE_DEPENDS") or "")
    copied = m.group(1).split() if m else []
    if not copied:
        problems.append("PKG_FILE_DEPENDS names nothing this check can read")
        return
    if "sim" in copied:
        problems.append("the recipe copies the simulated router, which the firmware build leaves out")
    tree = work / "prepared"
    tree.mkdir()
    for entry in copied:
        src = source / entry
        (shutil.copytree if src.is_dir() else shutil.copy)(src, tree / entry)
    args = [cmake, "-S", str(tree), "-B", str(work / "configured"), "-G", "Ninja"]
    args += [f"-D{n}={v}" for n, v in options]
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        problems.append(f"the prepared tree does not configure:\n{done.stdout}{done.stderr}")
    elif "were not used by the project" in done.stderr:
        problems.append(f"options the project does not use:\n{done.stderr}")


def check_fields():
    """What the feeds' recipes carry, and the menuconfig choice of client."""
    for name in ("PKG_LICENSE", "PKG_MAINTAINER"):
        if variable(name) is None:
            problems.append(f"no {name} field")
    for package in ("libpelorix", "pelorixctl"):
        if "URL:=" not in blocks().get(f"Package/{package}", ""):
            problems.append(f"Package/{package} has no URL field")
    # cmake.mk sets it already.
    if variable("PKG_INSTALL") is not None:
        problems.append("PKG_INSTALL is redundant with cmake.mk")
    config = blocks().get("Package/libpelorix/config", "")
    if not re.search(rf"^\s*config {system_ubus_condition}\n\s*bool ", config, re.M):
        problems.append(f"Package/libpelorix/config has no bool {system_ubus_condition}")
    if f"CONFIG_{system_ubus_condition}" not in (variable("PKG_CONFIG_DEPENDS") or ""):
        problems.append(f"PKG_CONFIG_DEPENDS lacks CONFIG_{system_ubus_condition}: a change would not rebuild")


def check_version():
    project = re.search(r"project\(pelorix VERSION (\S+)", (source / "CMakeLists.txt").read_text())
    if not project or variable("PKG_VERSION") != project.group(1):
        problems.append(f"PKG_VERSION {variable('PKG_VERSION')} is not the project's "
                        f"{project.group(1) if project else '?'}")


with tempfile.TemporaryDirectory() as tmp:
    work = pathlib.Path(tmp)
    every = check_file_lists(work)
    check_dependencies(every)
    check_variables(work)
    check_version()
    check_fields()

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
