/** The client's own version, compared with "/version.json" to notice an update. */
export const CLIENT_VERSION = '3.567.0';
