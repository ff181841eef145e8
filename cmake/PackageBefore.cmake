# Before cpack packs its staging directory: every directory there gets
# mode 755. The install makes them with the default permissions, but
# mkdir takes the umask off those, so that a strict umask would show in
# the package.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
