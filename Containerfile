# The server's image: the project's Debian package on a Debian base, run as
# the package's user with the release mode. Build the package first
# (scripts/package), then, from the top of the tree:
#
#   podman build --format docker -t brindlet:0.1.0 \
#     --build-arg PACKAGE=build-package/brindlet_0.1.0_amd64.deb .
#
# (docker build takes the same arguments, without --format). The settings are
# the owner's file, mounted read-only at /etc/brindlet/brindlet.ini; see
# packaging/container.ini and docs/operations.md.
ARG BASE_IMAGE=debian:bookworm-slim
FROM ${BASE_IMAGE}

# The .deb to install, relative to the top of the tree.
ARG PACKAGE
# The user and group get fixed ids, so that the owner can give the settings
# file to the group on the host (chgrp 10001, mode 0640); the package's
# scripts keep an existing user.
ARG BRINDLET_UID=10001
COPY ${PACKAGE} /tmp/brindlet.deb
RUN groupadd --system --gid "${BRINDLET_UID}" brindlet \
 && useradd --system --uid "${BRINDLET_UID}" --gid brindlet --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin brindlet \
 && apt-get update \
 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /tmp/brindlet.deb \
 && apt-get clean \
 && rm -rf /var/lib/apt/lists/* /tmp/brindlet.deb

USER brindlet
ENV BRINDLET_MODE=release
# The public port (PORT, 8080 by default). The operator's port
# (admin_listen=127.0.0.1:8081 in the settings) stays inside the container.
EXPOSE 8080
# The server drains its connections on SIGTERM and exits with status 0.
STOPSIGNAL SIGTERM
HEALTHCHECK --interval=30s --timeout=10s --start-period=20s --retries=3 CMD ["brindletctl", "health"]
ENTRYPOINT ["/usr/bin/brindlet"]
