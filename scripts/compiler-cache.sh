# Sourced by the build scripts: compiles through ccache (a Debian package of
# BUILD_PACKAGES), with paths taken relative to the checkout, so that a second
# clone of the project, or a build after a small change, reuses what an
# earlier build compiled.  Expects $root, the checkout.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
